/*
 * Keeps a filtered copy of the view model's entries for QML. A new view model, a new query,
 * changed entries and a change of language all lead to update(), which rebuilds every result from
 * scratch and announces them with one signal.
 */
#include "modules/diskspace/darudorod/DarudOrodSearch.h"

#include "modules/diskspace/darudorod/DarudOrodViewModel.h"
#include "settings/AppSettings.h"
#include "settings/Texts.h"

DarudOrodSearch::DarudOrodSearch(QObject *parent)
    : QObject(parent)
{
    connect(Texts::shared(), &Texts::languageChanged, this, &DarudOrodSearch::update);
}

void DarudOrodSearch::setViewModel(DarudOrodViewModel *viewModel)
{
    if (m_viewModel == viewModel)
        return;
    // Without this, the previous view model would go on triggering updates.
    if (m_viewModel)
        disconnect(m_viewModel, nullptr, this, nullptr);
    m_viewModel = viewModel;
    if (m_viewModel)
        connect(m_viewModel, &DarudOrodViewModel::entriesChanged, this, &DarudOrodSearch::update);
    // Handlers of this signal still read the old results; resultsChanged follows once they are
    // rebuilt.
    Q_EMIT viewModelChanged();
    update();
}

void DarudOrodSearch::setQuery(const QString &query)
{
    if (m_query == query)
        return;
    m_query = query;
    Q_EMIT queryChanged();
    update();
}

void DarudOrodSearch::update()
{
    m_mapEntries.clear();
    m_listEntries.clear();
    m_count = 0;
    m_bytes = 0;
    m_summary.clear();
    m_noMatchText.clear();
    if (m_viewModel) {
        const QString trimmed = m_query.trimmed();
        for (const DiskEntry &e : m_viewModel->entries()) {
            if (!DarudOrodViewModel::matches(e, trimmed))
                continue;
            m_listEntries.append(DarudOrodViewModel::entryItem(e));
            ++m_count;
            m_bytes += double(e.sizeBytes);
        }
        // Nothing is sorted here: these are the largest matches only as long as the view model
        // lists its entries largest first.
        m_mapEntries = m_listEntries.mid(0, mapLimit);
        m_summary = m_viewModel->summaryText(m_query);
        m_noMatchText = m_viewModel->noMatchText(m_query);
    }
    Q_EMIT resultsChanged();
}
