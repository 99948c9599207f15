// What a password costs an encrypted Access file: the check of the password (for the agile
// scheme, its spin-count rounds of key derivation, run once per opening) and the decryption of a
// page, which every page read pays. Not a test.
//
//   bench_pagecipher FILE [--runs 5]
//
// The password is the first line of standard input. Medians, in milliseconds and microseconds.

#include "db/jet/jetcrypt.h"
#include "db/jet/jetformat.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTextStream>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() < 2) {
        std::fprintf(stderr, "usage: bench_pagecipher FILE [--runs N] < password\n");
        return 2;
    }
    const int runs = arguments.size() > 3 && arguments[2] == QLatin1String("--runs") ? arguments[3].toInt() : 5;
    QFile file(arguments[1]);
    if (!file.open(QIODevice::ReadOnly))
        return 1;
    const QByteArray bytes = file.readAll();
    const QString password = QTextStream(stdin).readLine();
    const platform::SecretBytes secret(reinterpret_cast<const unsigned char *>(password.utf16()),
                                       std::size_t(password.size()) * 2);
    const auto header = db::jet::readHeader(bytes.left(4096));
    if (!header || !header->encrypted)
        return 1;
    const db::jet::EncryptionRead read = db::jet::readEncryption(bytes.left(4096), header->dbKey);
    if (!read.encryption) {
        std::fprintf(stderr, "%s\n", qPrintable(read.why));
        return 1;
    }

    std::vector<double> unlock;
    std::unique_ptr<db::jet::PageCipher> cipher;
    for (int r = 0; r < runs; ++r) {
        QElapsedTimer t;
        t.start();
        cipher = read.encryption->unlock(secret);
        unlock.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    if (!cipher)
        return 1;

    const auto pages = std::uint32_t(bytes.size() / 4096);
    std::vector<double> perPage;
    std::vector<unsigned char> page(4096);
    for (int r = 0; r < runs; ++r) {
        QElapsedTimer t;
        t.start();
        for (std::uint32_t n = 1; n < pages; ++n) {
            std::copy_n(bytes.constData() + qsizetype(n) * 4096, 4096, page.begin());
            cipher->decrypt(n, page.data(), 4096);
        }
        perPage.push_back(double(t.nsecsElapsed()) / 1e3 / (pages - 1));
    }
    std::printf("password check %.2f ms, page decrypted %.2f us (%u pages)\n", median(unlock), median(perPage),
                pages - 1);
    return 0;
}
