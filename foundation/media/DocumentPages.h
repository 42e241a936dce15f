#pragma once

#include "foundation/media/DesktopThumbnailer.h"

#include <QByteArray>
#include <QImage>
#include <QString>

#include <optional>

namespace kestrova {

// One page of a document, drawn as a picture, and how many pages the document has.
struct DocumentPage {
    QImage picture;
    int index = 0;
    int pageCount = 0;
};

// Whether files of the MIME type `contentType` are documents whose pages drawDocumentPage draws (PDF).
bool isPagedDocumentType(const QString &contentType);

// The processor time a preview's page may take: less than the time its file's details are waited for.
inline constexpr ThumbnailerLimits kDocumentPreviewLimits{.timeLimit = std::chrono::milliseconds(1500)};

// Draws page `index` (from 0) of the regular file at `path`, `width` pixels wide, in a process of its own
// bounded by `limits`: a document made to exhaust memory or time fails there, never in the application.
// Nothing when the file is no regular file, no document that can be read, or has no such page.
std::optional<DocumentPage> drawDocumentPage(const QByteArray &path, int index, int width,
                                             const ThumbnailerLimits &limits = {});

// The program that draws pages: the application itself, which does so when started with
// kDrawDocumentPageOption (see drawDocumentPageHere). Tests give a program of their own.
void setDocumentPageProgram(const QByteArray &program);
QByteArray documentPageProgram();

// Started as `program --draw-document-page PATH INDEX WIDTH OUTPUT`, the program draws that page into the
// PNG file OUTPUT, the page count written in it as the text "Pages", and ends.
inline constexpr char kDrawDocumentPageOption[] = "--draw-document-page";
// The drawing side, for the main() of such a program: 0 when the page was written.
int drawDocumentPageHere(int argc, char **argv);

} // namespace kestrova
