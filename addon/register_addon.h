#pragma once

// Registers the "module" kind with the factory.
void RegisterAddOnKinds();
