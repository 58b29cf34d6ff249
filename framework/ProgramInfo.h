// A named set of plain values by parameter index. It may be shorter or longer
// than the parameter list; setProgram applies what both have.
#pragma once

#include "framework/String.h"
#include "framework/Vector.h"

namespace veltra {

struct ProgramInfo {
    String name;
    Vector<float> values;
};

}  // namespace veltra
