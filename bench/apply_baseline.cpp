// The least an Apply can cost: a bare line edit whose Return puts its text in place of the marker
// of the template read at start-up and replaces tavrel.dat by hand, durably (the new file written
// and synced, renamed over the old, the folder synced), to set the program's Apply against. It
// runs in the folder it is started in.

#include <QApplication>
#include <QFile>
#include <QLineEdit>

#include <fcntl.h>
#include <unistd.h>

namespace {

bool WriteAll(int file, const QByteArray &bytes) {
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t wrote =
            ::write(file, bytes.constData() + done, static_cast<std::size_t>(bytes.size() - done));
        if (wrote <= 0) {
            return false;
        }
        done += wrote;
    }
    return true;
}

void ReplaceByHand(const QByteArray &bytes) {
    const int file = ::open("tavrel.dat.new", O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const bool written = file >= 0 && WriteAll(file, bytes) && ::fsync(file) == 0;
    if (file >= 0) {
        ::close(file);
    }
    if (written && ::rename("tavrel.dat.new", "tavrel.dat") == 0) {
        const int folder = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ::fsync(folder);
        ::close(folder);
    }
}

} // namespace

int main(int argc, char *argv[]) {
    QApplication application(argc, argv);
    QFile templateFile(QStringLiteral("TavrelPD.dat"));
    if (!templateFile.open(QIODevice::ReadOnly)) {
        return 1;
    }
    const QByteArray pattern = templateFile.readAll();
    const qsizetype marker = pattern.indexOf("?\?//TavrelPD//?\?");
    QLineEdit box;
    box.setWindowTitle(QStringLiteral("Baseline"));
    box.resize(269, 19);
    QObject::connect(&box, &QLineEdit::returnPressed, [&] {
        ReplaceByHand(pattern.left(marker) + box.text().toLatin1() + pattern.mid(marker + 16));
    });
    box.show();
    return QApplication::exec();
}
