// Heads of the fixed reading made hostile one field at a time, with what the reader answers and
// what the program says: the one table the unit tests and the program tests both run.
#pragma once

#include <vector>

#include "front/front.h"
#include "picture/picture.h"
#include "support/bitmap_writer.h"

namespace fixture {

struct HostileHead {
    const char* name;
    Bytes file;
    tilvarex::ReadStatus status;  // what load_picture() answers
    tilvarex::Outcome outcome;    // what the program prints and exits with
};

// Every case is made from one well-formed 5 x 3 picture of the fixed layout.
const std::vector<HostileHead>& hostile_heads();

} // namespace fixture
