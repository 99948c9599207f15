// The DLLs the viewer names in delay imports (cmake/DelayImports.cmake): a function called
// through a delay import loads its DLL then and does what it does, and vedary.exe's import
// table names none of them, so that none is loaded with the program. This test is linked with
// the same delay imports as the viewer.

#include <QTest>

#include <windows.h>

#include <commdlg.h>
#include <lm.h>
#include <mmsystem.h>
#include <userenv.h>
#include <winver.h>

#include <functional>

namespace {

// The import table of an executable, mapped as an image: the names of the DLLs it lists.
QStringList importedDlls(const QString &path)
{
    const HMODULE mapped = LoadLibraryExW(reinterpret_cast<const wchar_t *>(path.utf16()), nullptr,
                                          LOAD_LIBRARY_AS_IMAGE_RESOURCE | LOAD_LIBRARY_AS_DATAFILE);
    if (!mapped)
        return {QStringLiteral("<%1 cannot be mapped>").arg(path)};
    // The handle of a module mapped as a resource has its low bits set.
    const auto *base = reinterpret_cast<const unsigned char *>(reinterpret_cast<quintptr>(mapped) & ~quintptr(3));
    const auto *dos = reinterpret_cast<const IMAGE_DOS_HEADER *>(base);
    const auto *nt = reinterpret_cast<const IMAGE_NT_HEADERS64 *>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY &directory = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    QStringList names;
    for (auto *entry = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR *>(base + directory.VirtualAddress);
         directory.VirtualAddress != 0 && entry->Name != 0; ++entry)
        names.append(QString::fromLatin1(reinterpret_cast<const char *>(base + entry->Name)).toLower());
    FreeLibrary(mapped);
    return names;
}

} // namespace

class TestDelayImports : public QObject
{
    Q_OBJECT

private slots:
    void call_data();
    void call();
    void viewerImportsNone();
};

void TestDelayImports::call_data()
{
    QTest::addColumn<QString>("dll");
    QTest::addColumn<std::function<bool()>>("works");

    QTest::newRow("netapi32") << QStringLiteral("netapi32.dll") << std::function<bool()>([] {
        void *buffer = nullptr;
        return NetApiBufferAllocate(64, &buffer) == NERR_Success && buffer && NetApiBufferFree(buffer) == NERR_Success;
    });
    QTest::newRow("winmm") << QStringLiteral("winmm.dll") << std::function<bool()>([] {
        TIMECAPS caps = {};
        return timeGetDevCaps(&caps, sizeof caps) == MMSYSERR_NOERROR && caps.wPeriodMin >= 1;
    });
    QTest::newRow("userenv") << QStringLiteral("userenv.dll") << std::function<bool()>([] {
        HANDLE token = nullptr;
        if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
            return false;
        wchar_t folder[MAX_PATH] = {};
        DWORD size = MAX_PATH;
        const bool found = GetUserProfileDirectoryW(token, folder, &size) && folder[0] != 0;
        CloseHandle(token);
        return found;
    });
    QTest::newRow("comdlg32") << QStringLiteral("comdlg32.dll")
                              << std::function<bool()>([] { return CommDlgExtendedError() == 0; });
    QTest::newRow("version") << QStringLiteral("version.dll") << std::function<bool()>([] {
        wchar_t kernel32[MAX_PATH] = {};
        GetModuleFileNameW(GetModuleHandleW(L"kernel32.dll"), kernel32, MAX_PATH);
        DWORD ignored = 0;
        return GetFileVersionInfoSizeW(kernel32, &ignored) > 0;
    });
}

void TestDelayImports::call()
{
    QFETCH(QString, dll);
    QFETCH(std::function<bool()>, works);
    QVERIFY(works());
    QVERIFY(GetModuleHandleW(reinterpret_cast<const wchar_t *>(dll.utf16())) != nullptr);
}

void TestDelayImports::viewerImportsNone()
{
    const QStringList imported = importedDlls(QStringLiteral(VEDARY_EXE));
    // The table is read: the system's own DLLs are in it.
    QVERIFY2(imported.contains(QStringLiteral("kernel32.dll")), qPrintable(imported.join(QLatin1Char(' '))));
    for (const QString &dll : QStringLiteral(VEDARY_DELAYED_DLLS).split(QLatin1Char(' ')))
        QVERIFY2(!imported.contains(dll + QStringLiteral(".dll")) && !imported.contains(dll + QStringLiteral(".drv")),
                 qPrintable(dll));
}

QTEST_GUILESS_MAIN(TestDelayImports)
#include "tst_delayimports.moc"
