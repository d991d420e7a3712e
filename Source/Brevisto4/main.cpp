// Program entry; everything else lives in the application library.
#include "Brevisto4App.h"

int main(int argc, char** argv)
{
    return bv::BrevistoMain(argc, argv);
}
