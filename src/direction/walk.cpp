// The direction-escaping walk.
#include "direction/walk.h"

#include "direction/classes.h"

namespace textconv::direction {
namespace {

// The output so far, the direction of the current run, and the pending run:
// the neutral units since the last strong one, kept as a span of the text,
// whose length counts each "%" twice.
struct Walk {
    uint16_t *out;
    const uint16_t *pendingStart;
    uint32_t written = 0;
    uint8_t current = DIRECTION_NEUTRAL;
    uint64_t pending = 0;

    void put(uint16_t unit) { out[written++] = unit; }

    void flush(const uint16_t *end) {
        for (const uint16_t *q = pendingStart; q < end; ++q) {
            put(*q);
            if (*q == u'%') put(u'%');
        }
    }

    // The strong unit just before `next`, of direction cls; returns what it
    // and the escapes before it add to the budget beyond the unit's own 1.
    uint64_t strong(const uint16_t *next, uint16_t unit, uint8_t cls) {
        const bool turn = cls != current;
        if (turn && cls == DIRECTION_LTR) {
            // Neutral units after right-to-left text (or at the start) join
            // the left-to-right run.
            put(u'%');
            put(u'l');
            flush(next - 1);
        } else if (turn) {
            // Neutral units before a right-to-left run stay outside it.
            flush(next - 1);
            put(u'%');
            put(u'r');
        } else {
            flush(next - 1);
        }
        put(unit);
        const uint64_t cost = pending + (turn ? 3 : 1);
        pending = 0;
        pendingStart = next;
        current = cls;
        return cost;
    }
};

}  // namespace

uint32_t escape_walk(const uint16_t *text, uint32_t limit, uint16_t *out) {
    // 64 bits: a strong unit after a long neutral run adds the run to the
    // budget, which must not wrap for limits near 2^32.
    uint64_t budget = 0;
    Walk walk{out, text};
    const uint16_t *p = text;
    while (budget < limit) {
        const uint16_t unit = *p;
        if (unit == 0) break;
        ++p;
        if (unit == u'%') {
            budget += 2;
            walk.pending += 2;
            continue;
        }
        budget += 1;
        const uint8_t cls = unit_class(unit);
        if (cls == DIRECTION_NEUTRAL)
            walk.pending += 1;
        else
            budget += walk.strong(p, unit, cls);
    }
    // Trailing neutral units continue the last run, with no escape.
    walk.flush(p);
    walk.put(0);
    return walk.written;
}

}  // namespace textconv::direction
