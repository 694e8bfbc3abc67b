// SPDX-License-Identifier: GPL-3.0-or-later
// The tests' sweep of known samples, and their reader of sigrok sessions.
#include "tests/support/sweepfiles.h"

#include <gtest/gtest.h>
#include <zip.h>

#include <bit>

namespace vxtest {

// Only the low byte of each sum is kept: columns 0 to 3 hold 0, 107, 14 and 121. Even columns get
// even values and odd columns odd ones, so a mixed-up channel shows. The period alters the
// record's time base, never the samples.
sweepfixture knownsweep(int channels, int rangecode, double fullscale, int period) {
    sweepfixture f{};
    for (int x = 0; x < 640; ++x) f.samples[x] = uint8_t((x * 7 + (x & 1) * 100) & 255);
    f.r = vx::sweeprecord{f.samples, 640, period, channels, rangecode, fullscale, 2,       0.5,
                          1,         4,   true,   318,      0,         3,         nullptr, 0};
    return f;
}

std::string csvof(const vx::sweeprecord& r) {
    // Reused by every call; the returned string is a copy, so earlier results stay intact.
    static char out[96 * 1024];
    size_t n = vx::sweepcsv(&r, sweepwhen, out, sizeof out);
    EXPECT_GT(n, 0u);
    return std::string(out, n);
}

// With two channels, even rows are channel 1 and odd rows channel 2, and the other channel's value
// is carried over: row 5 gives samples 4 and 5, row 4 gives samples 4 and 3. Row 0 has no earlier
// channel 2 sample, so it borrows sample 1.
rowwant rowof(const sweepfixture& f, int k) {
    if (f.r.channels == 1) return {1, f.samples[k], -1};
    const int ch2 = (k & 1) ? f.samples[k] : k > 0 ? f.samples[k - 1] : f.samples[1];
    return {(k & 1) + 1, f.samples[k & ~1], ch2};
}

const std::vector<std::string>& sweepheader() {
    static const std::vector<std::string> header = {"sweep",   "time_s", "channel", "ch1_V",
                                                    "ch1_raw", "ch2_V",  "ch2_raw"};
    return header;
}

// A missing entry reads like an empty one; has() tells them apart.
std::string zipentries::get(const std::string& n) const {
    for (size_t i = 0; i < names.size(); ++i)
        if (names[i] == n) return bodies[i];
    return "";
}

bool zipentries::has(const std::string& n) const {
    for (const auto& x : names)
        if (x == n) return true;
    return false;
}

zipentries readzip(const std::string& bytes) {
    zipentries z;
    zip_error_t ze;
    zip_error_init(&ze);
    // The 0 leaves the buffer with the caller: libzip reads straight from bytes.
    zip_source_t* src = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &ze);
    zip_t* a = src ? zip_open_from_source(src, ZIP_RDONLY | ZIP_CHECKCONS, &ze) : nullptr;
    zip_error_fini(&ze);
    if (a == nullptr) {
        // Only a successful open hands the source to the archive.
        if (src) zip_source_free(src);
        ADD_FAILURE() << "not a zip archive";
        return z;
    }
    for (zip_int64_t i = 0; i < zip_get_num_entries(a, 0); ++i) {
        zip_stat_t st;
        zip_stat_index(a, zip_uint64_t(i), 0, &st);
        std::string body(size_t(st.size), '\0');
        zip_file_t* f = zip_fopen_index(a, zip_uint64_t(i), 0);
        EXPECT_NE(f, nullptr);
        if (f) {
            EXPECT_EQ(zip_fread(f, body.data(), st.size), zip_int64_t(st.size));
            zip_fclose(f);
        }
        // Pushed even when reading failed, so that names and bodies keep matching indices.
        z.names.push_back(st.name);
        z.bodies.push_back(body);
    }
    zip_close(a);
    return z;
}

std::vector<float> floats(const std::string& le) {
    std::vector<float> v;
    // One to three bytes left over at the end are ignored.
    for (size_t i = 0; i + 4 <= le.size(); i += 4) {
        const auto* p = reinterpret_cast<const unsigned char*>(le.data() + i);
        // Built by shifts, so the host's byte order doesn't matter: 00 00 80 3f gives 1.0.
        v.push_back(std::bit_cast<float>(uint32_t(p[0]) | uint32_t(p[1]) << 8 |
                                         uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24));
    }
    return v;
}

}  // namespace vxtest
