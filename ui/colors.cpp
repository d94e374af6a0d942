/*
 * Builds the colour scheme on the first call and hands out that same object afterwards.
 */
#include "ui/colors.h"

namespace vek {

const ColorScheme& Colors()
{
    static const ColorScheme scheme;
    return scheme;
}

}  // namespace vek
