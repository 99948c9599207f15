// The bare window the viewer's start-up is measured against: a plain Qt window of the viewer's
// shape (frameless, 497×274, a QListView beside a read-only text pane) that shows the terms of
// the glossary sorted in Russian order, and exits at the first paint of its list.
//
//   bench_window                   the window alone, empty
//   bench_window_sqlite FILE       the terms read through SQLite's C API,
//   bench_window_access FILE       or through libmdb, each sorted by QCollator sort keys
//
// Each program links only the engine it reads with. Prints "terms N" and then "painted 1" once
// the list has been painted.

#include "benchcolumn.h"

#include <QApplication>
#include <QCollator>
#include <QListView>
#include <QPlainTextEdit>
#include <QStringListModel>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <numeric>

namespace {

#ifdef BENCH_WINDOW_READ
// The terms in Russian alphabetical order.
QStringList sortedTerms(const std::u16string &text, const std::vector<std::uint32_t> &ends)
{
    const QCollator collator{QLocale(QLocale::Russian, QLocale::Russia)};
    std::vector<QCollatorSortKey> keys;
    QStringList terms;
    keys.reserve(ends.size());
    terms.reserve(qsizetype(ends.size()));
    std::uint32_t begin = 0;
    for (const std::uint32_t end : ends) {
        terms.append(QString(reinterpret_cast<const QChar *>(text.data() + begin), qsizetype(end - begin)));
        keys.push_back(collator.sortKey(terms.constLast()));
        begin = end;
    }
    std::vector<qsizetype> order(ends.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(),
                     [&](qsizetype a, qsizetype b) { return keys[size_t(a)].compare(keys[size_t(b)]) < 0; });
    QStringList sorted;
    sorted.reserve(terms.size());
    for (const qsizetype i : order)
        sorted.append(terms.at(i));
    return sorted;
}
#endif

class FirstPaint : public QObject
{
public:
    using QObject::QObject;
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (!m_done && event->type() == QEvent::Paint) {
            m_done = true;
            // Reported once this paint has finished.
            QTimer::singleShot(0, [] {
                std::printf("painted 1\n");
                std::fflush(stdout);
                QCoreApplication::quit();
            });
        }
        return QObject::eventFilter(watched, event);
    }

private:
    bool m_done = false;
};

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QWidget window(nullptr, Qt::FramelessWindowHint);
    window.resize(497, 274);
    auto *list = new QListView(&window);
    list->setGeometry(16, 8, 137, 257);
    list->setUniformItemSizes(true);
    auto *pane = new QPlainTextEdit(&window);
    pane->setGeometry(168, 8, 305, 257);
    pane->setReadOnly(true);
    auto *model = new QStringListModel(&window);
#ifdef BENCH_WINDOW_READ
    if (argc != 2)
        return 2;
    std::u16string text;
    std::vector<std::uint32_t> ends;
    if (bench::BENCH_WINDOW_READ(argv[1], text, ends) != 0)
        return 1;
    model->setStringList(sortedTerms(text, ends));
#endif
    std::printf("terms %lld\n", qlonglong(model->rowCount()));
    list->setModel(model);
    FirstPaint watch;
    list->viewport()->installEventFilter(&watch);
    window.show();
    return QApplication::exec();
}
