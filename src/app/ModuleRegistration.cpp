#include "app/ModuleRegistration.h"

#include "modules/diskspace/darudorod/DarudOrodViewModel.h"
#include "modules/smartscan/SmartScanViewModel.h"

void registerModuleViewModels()
{
    SmartScanViewModel::registerModule();
    DarudOrodViewModel::registerModule();
}
