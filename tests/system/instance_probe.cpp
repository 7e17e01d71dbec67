// Run as another user by test_single_instance_x11: tries to take the given
// lock file and to reach the given activation socket, and prints what it got:
// "lock taken" or "lock refused", then "socket reached" or "socket refused".
#include <QCoreApplication>
#include <QLocalSocket>
#include <QLockFile>
#include <QTextStream>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (argc != 3)
        return 2;
    QTextStream out(stdout);
    QLockFile lock(QString::fromLocal8Bit(argv[1]));
    lock.setStaleLockTime(0);
    out << (lock.tryLock(0) ? "lock taken" : "lock refused") << Qt::endl;

    QLocalSocket socket;
    socket.connectToServer(QString::fromLocal8Bit(argv[2]));
    bool reached = socket.waitForConnected(1000);
    if (reached) {
        socket.write("activate\n");
        reached = socket.waitForBytesWritten(1000);
    }
    out << (reached ? "socket reached" : "socket refused") << Qt::endl;
    return 0;
}
