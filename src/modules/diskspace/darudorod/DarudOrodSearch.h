#pragma once

#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QVariantList>

#include "modules/diskspace/darudorod/DarudOrodViewModel.h"

// The Darud Orod screen's search over the level on show. The screen owns it with its
// search text; the view model never sees the query. It offers what the screen draws:
// the largest matching entries for the map, every matching entry for the list (largest
// first, so that every entry it counts can be scrolled to), how many match, their bytes,
// and the summary and no-match texts. All of it follows the level, the query and the
// language.
class DarudOrodSearch : public QObject
{
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(DarudOrodViewModel *viewModel READ viewModel WRITE setViewModel NOTIFY viewModelChanged)
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY queryChanged)
    Q_PROPERTY(QVariantList mapEntries READ mapEntries NOTIFY resultsChanged)
    Q_PROPERTY(QVariantList listEntries READ listEntries NOTIFY resultsChanged)
    Q_PROPERTY(int count READ count NOTIFY resultsChanged)
    Q_PROPERTY(double bytes READ bytes NOTIFY resultsChanged)
    Q_PROPERTY(QString summary READ summary NOTIFY resultsChanged)
    Q_PROPERTY(QString noMatchText READ noMatchText NOTIFY resultsChanged)

public:
    // The map tries the 42 largest entries; the list holds them all.
    static constexpr int mapLimit = 42;

    explicit DarudOrodSearch(QObject *parent = nullptr);

    DarudOrodViewModel *viewModel() const { return m_viewModel; }
    void setViewModel(DarudOrodViewModel *viewModel);
    QString query() const { return m_query; }
    void setQuery(const QString &query);

    QVariantList mapEntries() const { return m_mapEntries; }
    QVariantList listEntries() const { return m_listEntries; }
    int count() const { return m_count; }
    double bytes() const { return m_bytes; }
    QString summary() const { return m_summary; }
    QString noMatchText() const { return m_noMatchText; }

Q_SIGNALS:
    void viewModelChanged();
    void queryChanged();
    void resultsChanged();

private:
    void update();

    QPointer<DarudOrodViewModel> m_viewModel;
    QString m_query;
    QVariantList m_mapEntries;
    QVariantList m_listEntries;
    int m_count = 0;
    double m_bytes = 0;
    QString m_summary;
    QString m_noMatchText;
};
