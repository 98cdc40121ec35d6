#include "app/ModuleRegistration.h"

#include "modules/folders/AIDataViewModel.h"
#include "modules/folders/MailPhotoViewModel.h"
#include "modules/optimization/ExtensionsViewModel.h"
#include "modules/optimization/OptimizationViewModel.h"
#include "modules/smartscan/SmartScanViewModel.h"
#include "settingsui/DemoData.h"

void registerModuleViewModels()
{
    SmartScanViewModel::registerModule();
    MailPhotoViewModel::registerModule();
    OptimizationViewModel::registerModule(&demoOptimizationItems);
    AIDataViewModel::registerModule();
    ExtensionsViewModel::registerModule();
}
