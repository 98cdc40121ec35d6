#include "app/ModuleRegistration.h"

#include "app/MainWindowModel.h"
#include "assistant/AssistantViewModel.h"
#include "assistant/ZelvieContext.h"
#include "modules/applications/UninstallerViewModel.h"
#include "modules/diskspace/darudorod/DarudOrodViewModel.h"
#include "modules/diskspace/duplicates/DuplicateFinderViewModel.h"
#include "modules/diskspace/largefiles/LargeFilesViewModel.h"
#include "modules/folders/AIDataViewModel.h"
#include "modules/folders/FolderCleanerViewModel.h"
#include "modules/folders/MailPhotoViewModel.h"
#include "modules/folders/ShredderViewModel.h"
#include "modules/optimization/ExtensionsViewModel.h"
#include "modules/optimization/OptimizationViewModel.h"
#include "modules/protection/PrivacyViewModel.h"
#include "modules/smartscan/SmartScanViewModel.h"
#include "settingsui/DemoData.h"

namespace {

// The chat's scan text: the last result of every module of the window that owns the
// chat (a Privacy scan as much as a Smart Scan); before any, Smart Scan's text of no scan.
QString windowResults(QObject *window)
{
    auto *main = qobject_cast<MainWindowModel *>(window);
    if (!main)
        return {};
    const QString results =
        ZelvieContextText::moduleResults([main](Module module) { return main->existingViewModel(module); });
    if (!results.isEmpty())
        return results;
    QObject *smartScan = main->viewModel(Module::smartScan);
    return smartScan ? smartScan->property("scanSummary").toString() : QString();
}

} // namespace

void registerModuleViewModels()
{
    // Demo mode's sample rows all come from demo data; each module gets its builders here.
    SmartScanViewModel::registerModule(&demoScanItems, &demoSafeItemIDs);
    DarudOrodViewModel::registerModule({demoHomeURL(), &demoDiskEntries});
    DuplicateFinderViewModel::registerModule(&demoDuplicateGroups);
    LargeFilesViewModel::registerModule();
    FolderCleanerViewModel::registerModule({&demoFolderCleanItems, &demoGrantedFolders});
    ShredderViewModel::registerModule();
    AssistantViewModel::registerModule(windowResults);
    UninstallerViewModel::registerModule(&demoInstalledApps, &demoLeftovers);
    OptimizationViewModel::registerModule(&demoOptimizationItems);
    MailPhotoViewModel::registerModule();
    AIDataViewModel::registerModule(&demoAIDataItems);
    ExtensionsViewModel::registerModule();
    PrivacyViewModel::registerModule();
}
