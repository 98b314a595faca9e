// The program's start-up in a current folder that has been removed, with a list.txt at the
// root of the file system, which it must not read. The root is this process's own: in a user
// and mount namespace, a fresh tmpfs gets list.txt and every folder of the real root bound in,
// and becomes the root, so nothing outside changes. Prints each message box and then what the
// window shows, one per line:
//   message: <text>
//   window: <visible 0|1> nodes: <count>
// Exits with 77 when the system gives this user no namespaces. Linux only.
#include "Unit1.h"

#include "platform/application.h"
#include "platform/dialogs.h"

#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

bool WriteFile(const std::string& Path, const std::string& Text)
{
    std::ofstream File(Path, std::ios::binary);
    return bool(File << Text);
}

// A root of our own: the real root's folders bound into a tmpfs, and list.txt beside them.
bool MakeOwnRoot()
{
    const std::string Uid = std::to_string(::getuid()), Gid = std::to_string(::getgid());
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
        return false;
    if (!WriteFile("/proc/self/setgroups", "deny") || !WriteFile("/proc/self/uid_map", "0 " + Uid + " 1") ||
        !WriteFile("/proc/self/gid_map", "0 " + Gid + " 1"))
        return false;
    // Nothing mounted here shows outside. The tmpfs goes over /tmp, which it hides from this
    // process only, and leaves nothing behind.
    const std::string Root = "/tmp/root";
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("tmpfs", "/tmp", "tmpfs", 0, "size=1m") != 0 || ::mkdir(Root.c_str(), 0755) != 0)
        return false;
    namespace fs = std::filesystem;
    for (const fs::directory_entry& Entry : fs::directory_iterator("/")) {
        const std::string Name = Entry.path().filename(), Inside = Root + "/" + Name;
        std::error_code Error;
        if (Entry.is_symlink(Error))
            fs::create_symlink(fs::read_symlink(Entry.path(), Error), Inside, Error);
        else if (Entry.is_directory(Error) && ::mkdir(Inside.c_str(), 0755) == 0 && Name != "tmp")
            ::mount(Entry.path().c_str(), Inside.c_str(), nullptr, MS_BIND | MS_REC, nullptr);  // best effort
    }
    // "A", then "B" one level down, in UTF-16LE.
    return WriteFile(Root + "/list.txt", std::string("\xFF\xFE" "A\0\n\0\t\0B\0", 10)) && ::chroot(Root.c_str()) == 0 &&
           ::chdir("/") == 0;
}

}  // namespace

int main(int argc, char* argv[])
{
    if (!MakeOwnRoot())
        return 77;
    if (::mkdir("/gone", 0755) != 0 || ::chdir("/gone") != 0 || ::rmdir("/gone") != 0)
        return 3;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    int QtArgc = argc > 0 ? 1 : 0;
    TApplication Application(QtArgc, argv);
    SetShowMessageHandler([](const QString& Msg) { std::printf("message: %s\n", Msg.toUtf8().constData()); });
    Application.CreateForm(Form1);
    Form1->show();
    QApplication::processEvents();
    std::printf("window: %d nodes: %zu\n", Form1->isVisible() ? 1 : 0, Form1->vst1->TotalCount());
    return 0;
}
