#include "updater/CAutoUpdater.h"

#include "app/product_info.h"

CAutoUpdater::CAutoUpdater() : m_strRegistryKey(kProductKeyPath) {}

CAutoUpdater::~CAutoUpdater() = default;
