#include "WindowSystem.h"

namespace lumora {

WindowSystem::~WindowSystem() = default;

}  // namespace lumora
