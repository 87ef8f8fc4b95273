#include "bnb/context.h"

#include <stdexcept>

#include "core/context.h"

namespace vorano {

ContextPtr build_context(VoranoTask::DynamicData &, BuildContextOptionalParameters)
{
    throw std::logic_error("build_context: not built yet");
}

}  // namespace vorano
