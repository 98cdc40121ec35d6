#pragma once

#include "platform/TrashBin.h"

// The real freedesktop Trash of the sandboxed HOME, without other volumes.
class HomeOnlyTrashBin : public FreedesktopTrashBin
{
public:
    QList<Volume> volumes() override { return {}; }
};
