// Plays a movie for a preview, as the application does when started for that (see MoviePlayer.h).
#include "foundation/media/MoviePlayer.h"

int main(int argc, char **argv) {
    return kestrova::playMovieHere(argc, argv);
}
