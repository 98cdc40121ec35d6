#pragma once

#include "engine/AIData.h"

#include <QList>

// Seven made-up AI data locations below the sample home folder for demo mode, in a fixed
// order (not sorted); every call gives them new ids. Nothing is read from the disk.
QList<AIDataItem> demoAIDataItems();
