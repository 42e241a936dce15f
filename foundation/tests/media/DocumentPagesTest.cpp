/*
 * Tests the document-page drawer end to end by writing PDFs into a temporary folder, either
 * through QPdfWriter or byte by byte, and reading back the pictures drawDocumentPage returns. The
 * fixture points the drawer at the page program before each test, since the last test swaps in
 * another program. The tests check page counts, page indexes, picture sizes and centre colours.
 * They also check that a page whose content inflates hugely, a damaged, empty, missing or blocking
 * file, a zero width, a negative page and a silent program each yield no picture.
 */
#include "foundation/media/DocumentPages.h"

#include <QFile>
#include <QMimeDatabase>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <zlib.h>

using kestrova::drawDocumentPage;

namespace {

// A document of one page per colour, each page filled with it.
QString writeDocument(const QString &path, const std::vector<QColor> &colours) {
    QPdfWriter writer(path);
    writer.setPageSize(QPageSize(QPageSize::A4));
    QPainter painter(&writer);
    for (std::size_t page = 0; page < colours.size(); ++page) {
        // The writer opens the first page itself, so only each later colour needs newPage; calling
        // it first would leave a blank first page.
        if (page > 0)
            writer.newPage();
        // writer.width() and height() are in the writer's device units, so the rectangle covers
        // the whole page at whatever resolution the writer uses.
        painter.fillRect(QRect(QPoint(0, 0), QSize(writer.width(), writer.height())), colours[page]);
    }
    // Ending the painter finishes the file on disk before any test reads it.
    painter.end();
    return path;
}

// The zlib stream of `copies` times `chunk`, made without compressing all of it: after a full flush the
// compressor starts afresh, so each further copy compresses to the same blocks, and the checksum is
// combined from the copies'.
QByteArray inflatingTo(const QByteArray &chunk, int copies) {
    z_stream stream{};
    EXPECT_EQ(deflateInit(&stream, Z_BEST_COMPRESSION), Z_OK);
    const auto compress = [&](const QByteArray &input, int flush) {
        // deflateBound covers the input alone; the extra 64 bytes leave room for the flush marker
        // and, on Z_FINISH, the final block and trailer.
        QByteArray output(int(deflateBound(&stream, uLong(input.size()))) + 64, '\0');
        stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(input.constData()));
        stream.avail_in = uInt(input.size());
        stream.next_out = reinterpret_cast<Bytef *>(output.data());
        stream.avail_out = uInt(output.size());
        deflate(&stream, flush);
        // Trims the buffer to the bytes deflate actually wrote.
        output.resize(output.size() - qsizetype(stream.avail_out));
        return output;
    };
    // Holds the two-byte zlib header plus the first chunk; the full flush resets the dictionary,
    // so the next identical chunk compresses to bytes that can be repeated.
    const QByteArray first = compress(chunk, Z_FULL_FLUSH);
    const QByteArray copy = compress(chunk, Z_FULL_FLUSH);
    // Finishing with no input emits the final empty block and an Adler-32 trailer that covers only
    // the two chunks really compressed, so its last four bytes are overwritten below.
    QByteArray last = compress(QByteArray(), Z_FINISH);
    deflateEnd(&stream);
    const uLong one = adler32(adler32(0, nullptr, 0), reinterpret_cast<const Bytef *>(chunk.constData()),
                              uInt(chunk.size()));
    uLong sum = one;
    // Extends the single chunk's checksum to `copies` chunks without reading them, e.g. 1024
    // copies of the 1 MiB chunk make a 1 GiB checksum.
    for (int index = 1; index < copies; ++index)
        sum = adler32_combine(sum, one, z_off_t(chunk.size()));
    for (int byte = 0; byte < 4; ++byte)
        last[last.size() - 4 + byte] = char((sum >> (24 - 8 * byte)) & 0xff);
    QByteArray whole = first;
    for (int index = 1; index < copies; ++index)
        whole += copy;
    return whole + last;
}

// A document of the pages' content streams, each page `box` points large, written as a PDF's objects are.
QByteArray handWrittenDocument(const std::vector<std::pair<QByteArray, QByteArray>> &pages) {
    QByteArray document = "%PDF-1.7\n";
    std::vector<qsizetype> offsets;
    const auto object = [&](const QByteArray &body) {
        offsets.push_back(document.size());
        document += QByteArray::number(qsizetype(offsets.size())) + " 0 obj\n" + body + "\nendobj\n";
    };
    QByteArray kids;
    for (std::size_t page = 0; page < pages.size(); ++page)
        kids += QByteArray::number(qsizetype(3 + 2 * page)) + " 0 R ";
    object("<< /Type /Catalog /Pages 2 0 R >>");
    object("<< /Type /Pages /Kids [" + kids + "] /Count " + QByteArray::number(qsizetype(pages.size())) +
           " >>");
    for (const auto &[box, content] : pages) {
        object("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + box + "] /Contents " +
               QByteArray::number(qsizetype(offsets.size() + 2)) + " 0 R >>");
        const bool isDeflated = content.startsWith('x'); // a zlib stream's first byte
        object("<< /Length " + QByteArray::number(content.size()) +
               (isDeflated ? " /Filter /FlateDecode" : "") + " >>\nstream\n" + content + "\nendstream");
    }
    // Byte offset of the cross-reference table, which startxref must point at.
    const qsizetype table = document.size();
    document += "xref\n0 " + QByteArray::number(qsizetype(offsets.size() + 1)) + "\n0000000000 65535 f \n";
    for (const qsizetype offset : offsets)
        document += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    document += "trailer\n<< /Size " + QByteArray::number(qsizetype(offsets.size() + 1)) +
                " /Root 1 0 R >>\nstartxref\n" + QByteArray::number(table) + "\n%%EOF\n";
    return document;
}

QColor centre(const QImage &picture) {
    // The centre pixel avoids any antialiased edge, so one sample gives the page's fill colour.
    return picture.pixelColor(picture.width() / 2, picture.height() / 2);
}

class DocumentPagesTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Runs before every test because a later test replaces the program; a fresh fixture per
        // test restores it.
        kestrova::setDocumentPageProgram(KESTROVA_DOCUMENT_PAGE_PROGRAM);
        ASSERT_TRUE(m_folder.isValid());
    }
    // Gives the path in the local 8-bit encoding that drawDocumentPage takes.
    QByteArray path(const QString &name) const { return QFile::encodeName(m_folder.filePath(name)); }

    QTemporaryDir m_folder;
};

TEST_F(DocumentPagesTest, APdfsPagesAreDrawnOneAtATimeWithHowManyThereAre) {
    writeDocument(m_folder.filePath(QStringLiteral("three.pdf")), {Qt::red, Qt::green, Qt::blue});
    EXPECT_TRUE(kestrova::isPagedDocumentType(
        QMimeDatabase().mimeTypeForFile(m_folder.filePath(QStringLiteral("three.pdf"))).name()));
    EXPECT_FALSE(kestrova::isPagedDocumentType(QStringLiteral("text/plain")));

    const auto first = drawDocumentPage(path(QStringLiteral("three.pdf")), 0, 200);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->pageCount, 3);
    EXPECT_EQ(first->picture.width(), 200);
    // An A4 page, upright.
    EXPECT_NEAR(first->picture.height(), 283, 2);
    EXPECT_EQ(centre(first->picture), QColor(Qt::red));

    const auto last = drawDocumentPage(path(QStringLiteral("three.pdf")), 2, 200);
    ASSERT_TRUE(last);
    EXPECT_EQ(last->index, 2);
    EXPECT_EQ(centre(last->picture), QColor(Qt::blue));
    // Index 3 is one past the last of three pages.
    EXPECT_FALSE(drawDocumentPage(path(QStringLiteral("three.pdf")), 3, 200)) << "past the last page";
}

// A page whose drawing inflates to a gigabyte is stopped where it is drawn, and the pages beside it are
// drawn as ever; a page of 200,000 points a side is drawn at the width asked for.
TEST_F(DocumentPagesTest, APageMadeToExhaustMemoryIsNotDrawnAndLeavesTheOthers) {
    const QByteArray red = "1 0 0 rg 0 0 200000 200000 re f";
    // 262,144 copies of the four-byte "q Q\n" make a 1 MiB chunk, and 1024 of those inflate to 1
    // GiB.
    const QByteArray gigabyte = inflatingTo(QByteArray("q Q\n").repeated(256 * 1024), 1024);
    QFile file(m_folder.filePath(QStringLiteral("hostile.pdf")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(handWrittenDocument({{"200 200", red}, {"200 200", gigabyte}, {"200000 200000", red}}));
    file.close();

    const auto first = drawDocumentPage(path(QStringLiteral("hostile.pdf")), 0, 200);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->pageCount, 3);
    EXPECT_EQ(centre(first->picture), QColor(Qt::red));
    EXPECT_FALSE(drawDocumentPage(path(QStringLiteral("hostile.pdf")), 1, 200));
    const auto huge = drawDocumentPage(path(QStringLiteral("hostile.pdf")), 2, 200);
    ASSERT_TRUE(huge);
    // A square page of 200,000 points scaled to the requested 200 pixels wide stays square at 200
    // by 200.
    EXPECT_EQ(huge->picture.size(), QSize(200, 200));
    EXPECT_EQ(centre(huge->picture), QColor(Qt::red));
}

TEST_F(DocumentPagesTest, WhatIsNoReadableDocumentDrawsNothingAndHoldsNothingUp) {
    QFile damaged(m_folder.filePath(QStringLiteral("damaged.pdf")));
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    // A valid header followed by bytes that hold no PDF structure.
    damaged.write("%PDF-1.7\n" + QByteArray(4096, '\xff'));
    damaged.close();
    EXPECT_FALSE(drawDocumentPage(path(QStringLiteral("damaged.pdf")), 0, 200));
    QFile empty(m_folder.filePath(QStringLiteral("empty.pdf")));
    ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
    empty.close();
    EXPECT_FALSE(drawDocumentPage(path(QStringLiteral("empty.pdf")), 0, 200));
    EXPECT_FALSE(drawDocumentPage(path(QStringLiteral("missing.pdf")), 0, 200));
    EXPECT_FALSE(drawDocumentPage(QFile::encodeName(m_folder.path()), 0, 200)) << "a folder";
    // A pipe nobody writes into would block whoever reads it.
    ASSERT_EQ(::mkfifo(path(QStringLiteral("pipe.pdf")).constData(), 0600), 0);
    EXPECT_FALSE(drawDocumentPage(path(QStringLiteral("pipe.pdf")), 0, 200));
    writeDocument(m_folder.filePath(QStringLiteral("one.pdf")), {Qt::green});
    EXPECT_FALSE(drawDocumentPage(path(QStringLiteral("one.pdf")), 0, 0)) << "no width";
    EXPECT_FALSE(drawDocumentPage(path(QStringLiteral("one.pdf")), -1, 200)) << "no such page";
    // A program that draws nothing is no drawing either.
    kestrova::setDocumentPageProgram("/bin/true");
    // /bin/true exits at once and writes nothing, so drawDocumentPage has nothing to return.
    EXPECT_FALSE(drawDocumentPage(path(QStringLiteral("one.pdf")), 0, 200));
}

} // namespace
