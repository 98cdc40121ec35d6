#include "app/ModuleRegistration.h"

#include "modules/smartscan/SmartScanViewModel.h"

void registerModuleViewModels()
{
    SmartScanViewModel::registerModule();
}
