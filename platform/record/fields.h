// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The fields of one record written by the same calls as a CSV header (the
// names), a CSV row (the values) or a JSON object (names and values), so
// that a layout that goes both ways is written once: the voltmeter's
// readings, a sweep's measurements, the trend's rows. The names and the
// text values are the program's own words, which need no escaping in
// either form.
#include <cmath>

#include "platform/record/record.h"
#include "platform/record/textout.h"

namespace vx {

enum class fieldstyle { names, csv, json };

struct fieldout {
    textout* o;
    fieldstyle style;
    int n = 0;  // fields written so far

    void begin() {
        n = 0;
        if (style == fieldstyle::json) o->put("{");
    }
    void end(const char* eol) {
        if (style == fieldstyle::json) o->put("}");
        o->put(eol);
    }
    void text(const char* name, const char* v) {
        if (!field(name)) return;
        if (style == fieldstyle::json) o->put("\"");
        o->put(v);
        if (style == fieldstyle::json) o->put("\"");
    }
    void integer(const char* name, long v) {
        if (field(name)) o->putint(v);
    }
    void fixed(const char* name, double v, int decimals) {
        if (field(name)) o->putfixed(v, decimals);
    }
    void seconds(const char* name, long us) {
        if (field(name)) o->putseconds(us);
    }
    // A measurement: the shortest text that reads back as the same number,
    // or, not measured, an empty field (JSON: null).
    void value(const recordvalue& v) {
        if (!field(v.name)) return;
        if (v.ok && std::isfinite(v.v)) o->putdouble(v.v);
        else if (style == fieldstyle::json) o->put("null");
    }
    // The first count values of the record.
    void values(const sweeprecord* r, int count) {
        for (int i = 0; i < count; ++i) value(r->values[i]);
    }
    // The values of the sweep's own channels (recordvalueofsweep).
    void sweepvalues(const sweeprecord* r) {
        for (int i = 0; i < r->nvalues; ++i)
            if (recordvalueofsweep(r, i)) value(r->values[i]);
    }

private:
    // The separator, and the name where the style writes it; false when no
    // value follows (the header's names).
    bool field(const char* name) {
        if (n++ > 0) o->put(",");
        if (style == fieldstyle::names) {
            o->put(name);
            return false;
        }
        if (style == fieldstyle::json) {
            o->put("\"");
            o->put(name);
            o->put("\":");
        }
        return true;
    }
};

}  // namespace vx
