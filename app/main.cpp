// The program body: start-up and the message loop.
#include "Unit1.h"

#include "platform/application.h"

int main(int argc, char* argv[])
{
    // The program takes no arguments of its own, and hands Qt none but its name.
    int QtArgc = argc > 0 ? 1 : 0;
    TApplication Application(QtArgc, argv);
    Application.Initialize();
    Application.MainFormOnTaskBar = true;
    Application.CreateForm(Form1);
    return Application.Run();
}
