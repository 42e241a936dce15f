// Draws one page of a document, as the application does when started for that (see DocumentPages.h).
#include "foundation/media/DocumentPages.h"

int main(int argc, char **argv) {
    return kestrova::drawDocumentPageHere(argc, argv);
}
