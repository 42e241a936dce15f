#include "foundation/media/DocumentPages.h"

#include <QFile>
#include <QMimeDatabase>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

using kestrova::drawDocumentPage;

namespace {

// A document of one page per colour, each page filled with it.
QString writeDocument(const QString &path, const std::vector<QColor> &colours) {
    QPdfWriter writer(path);
    writer.setPageSize(QPageSize(QPageSize::A4));
    QPainter painter(&writer);
    for (std::size_t page = 0; page < colours.size(); ++page) {
        if (page > 0)
            writer.newPage();
        painter.fillRect(QRect(QPoint(0, 0), QSize(writer.width(), writer.height())), colours[page]);
    }
    painter.end();
    return path;
}

QColor centre(const QImage &picture) {
    return picture.pixelColor(picture.width() / 2, picture.height() / 2);
}

class DocumentPagesTest : public ::testing::Test {
protected:
    void SetUp() override {
        kestrova::setDocumentPageProgram(KESTROVA_DOCUMENT_PAGE_PROGRAM);
        ASSERT_TRUE(m_folder.isValid());
    }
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
    EXPECT_FALSE(drawDocumentPage(path(QStringLiteral("three.pdf")), 3, 200)) << "past the last page";
}

TEST_F(DocumentPagesTest, WhatIsNoReadableDocumentDrawsNothingAndHoldsNothingUp) {
    QFile damaged(m_folder.filePath(QStringLiteral("damaged.pdf")));
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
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
    EXPECT_FALSE(drawDocumentPage(path(QStringLiteral("one.pdf")), 0, 200));
}

} // namespace
