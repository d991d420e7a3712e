// Program entry. The application object and its main window are not part of
// this build yet: the program reports its version and exits.
#include <cstdio>
#include <cstring>

int main(int argc, char** argv)
{
    std::printf("Brevisto %s\n", BREVISTO_VERSION);
    std::printf("The main window is not available in this build yet.\n");
    return 0;
}
