// vibdesk: the desktop program.
#include "shell/CKM7App.hpp"

int main(int argc, char** argv)
{
    CKM7App app(CKM7App::Program::Desk);
    return app.Run(argc, argv);
}
