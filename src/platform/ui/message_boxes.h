#pragma once

namespace corvane::ui {

// Makes real message boxes the module's answer to every prompt nobody else took over.
void installMessageBoxes();

}  // namespace corvane::ui
