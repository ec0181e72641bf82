/*
 * Looks elements up by name: the first match in one band, or across the bands in header, detail,
 * summary, child, footer order.
 */
#include "platform/report/report.h"

#include <stdexcept>

namespace corvane::report {

Element* Band::find(const QString& elementName) {
    for (Element& e : elements)
        if (e.name == elementName) return &e;
    return nullptr;
}

Element& Band::element(const QString& elementName) {
    if (Element* e = find(elementName)) return *e;
    // A missing name throws, naming band and element.
    throw std::logic_error("report band " + name.toStdString() + " has no element " +
                           elementName.toStdString());
}

Element* Report::find(const QString& elementName) {
    for (Band* b : bands())
        if (Element* e = b->find(elementName)) return e;
    return nullptr;
}

}  // namespace corvane::report
