#pragma once

// Registers the view-model factory of every module screen with the navigation registry.
// The app knows its modules; a module only knows the registry.
void registerModuleViewModels();
