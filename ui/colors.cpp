#include "ui/colors.h"

namespace vek {

const TCColorScheme& Colors()
{
    static const TCColorScheme scheme;
    return scheme;
}

}  // namespace vek
