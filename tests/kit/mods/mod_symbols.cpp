/*
 * Serialises a mod symbol file from records that a test collects through chained calls. Names go
 * into one shared string pool, and records refer to them by start and size. bytes() then lays out
 * the magic, version, ten counts, padded strings and the records grouped by kind, as little-endian
 * 32-bit words. Indexes and ranges are not checked, and the raw_ methods, count_override and
 * append allow deliberately inconsistent files.
 */
#include "testkit/mod_symbols.h"

namespace testkit {

namespace {

void put(std::vector<uint8_t>& out, uint32_t value) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

}  // namespace

// Strings have no terminator and are not shared between equal names. On a new writer, "abc" gives
// {0, 3} and a following "de" gives {3, 2}.
ModSymsWriter::Name ModSymsWriter::name(const std::string& text) {
    const Name n{static_cast<uint32_t>(strings_.size()), static_cast<uint32_t>(text.size())};
    strings_ += text;
    return n;
}

// The section starts without functions or relocations; the caller adds them through the returned
// reference.
ModSymsWriter::Section& ModSymsWriter::section(uint32_t rom, uint32_t vram, uint32_t size, uint32_t bss,
                                               uint32_t flags) {
    sections_.push_back(Section{flags, rom, vram, size, bss, {}, {}});
    return sections_.back();
}

ModSymsWriter& ModSymsWriter::dependency(const std::string& mod_id) { return raw_dependency(name(mod_id)); }
// Takes the range as given, so it may point outside the string pool.
ModSymsWriter& ModSymsWriter::raw_dependency(Name n) {
    dependencies_.push_back(n);
    return *this;
}
ModSymsWriter& ModSymsWriter::import(const std::string& function, uint32_t dependency) {
    return raw_import(name(function), dependency);
}
ModSymsWriter& ModSymsWriter::raw_import(Name n, uint32_t dependency) {
    imports_.push_back({n, dependency});
    return *this;
}
ModSymsWriter& ModSymsWriter::dependency_event(const std::string& event, uint32_t dependency) {
    dependency_events_.push_back({name(event), dependency});
    return *this;
}
ModSymsWriter& ModSymsWriter::replacement(uint32_t func, uint32_t section_vrom, uint32_t vram, uint32_t flags) {
    replacements_.push_back({func, section_vrom, vram, flags});
    return *this;
}
ModSymsWriter& ModSymsWriter::export_func(uint32_t func, const std::string& text) { return raw_export(func, name(text)); }
ModSymsWriter& ModSymsWriter::raw_export(uint32_t func, Name n) {
    exports_.push_back({func, n});
    return *this;
}
ModSymsWriter& ModSymsWriter::callback(uint32_t dependency_event, uint32_t func) {
    callbacks_.push_back({dependency_event, func});
    return *this;
}
ModSymsWriter& ModSymsWriter::event(const std::string& text) {
    events_.push_back(name(text));
    return *this;
}
ModSymsWriter& ModSymsWriter::hook(uint32_t func, uint32_t section_vrom, uint32_t vram, uint32_t flags) {
    hooks_.push_back({func, section_vrom, vram, flags});
    return *this;
}
ModSymsWriter& ModSymsWriter::magic(std::string text) {
    magic_ = std::move(text);
    return *this;
}
ModSymsWriter& ModSymsWriter::version(uint32_t value) {
    version_ = value;
    return *this;
}
// Changes only the number written in the header; the records that follow stay as collected. A
// later call for the same field replaces the earlier value.
ModSymsWriter& ModSymsWriter::count_override(HeaderField field, uint32_t value) {
    overrides_[field] = value;
    return *this;
}
ModSymsWriter& ModSymsWriter::append(std::vector<uint8_t> bytes) {
    appended_.insert(appended_.end(), bytes.begin(), bytes.end());
    return *this;
}

std::vector<uint8_t> ModSymsWriter::bytes() const {
    std::string strings = strings_;
    // Rounds up to a multiple of four, so 5 bytes become 8 and 0 stays 0. Only the local copy is
    // padded, which lets the builder be extended and serialised again.
    strings.resize((strings.size() + 3) / 4 * 4, '\0');

    std::vector<uint8_t> out(magic_.begin(), magic_.end());
    put(out, version_);
    const uint32_t counts[] = {static_cast<uint32_t>(sections_.size()),
                               static_cast<uint32_t>(dependencies_.size()),
                               static_cast<uint32_t>(imports_.size()),
                               static_cast<uint32_t>(dependency_events_.size()),
                               static_cast<uint32_t>(replacements_.size()),
                               static_cast<uint32_t>(exports_.size()),
                               static_cast<uint32_t>(callbacks_.size()),
                               static_cast<uint32_t>(events_.size()),
                               static_cast<uint32_t>(hooks_.size()),
                               static_cast<uint32_t>(strings.size())};
    for (std::size_t i = 0; i < std::size(counts); ++i) {
        // Overrides are keyed by the byte offset of the count, which starts at 12 after an 8-byte
        // magic and the version. The imports count is i = 2, so its key is 20. The keys do not
        // move if magic() sets a text of another length.
        auto o = overrides_.find(static_cast<uint32_t>(12 + 4 * i));
        put(out, o != overrides_.end() ? o->second : counts[i]);
    }
    out.insert(out.end(), strings.begin(), strings.end());

    for (const Section& s : sections_) {
        // Seven words form the section header. Its functions and relocations follow directly,
        // before the next section, so a reader needs both counts to find where that one starts.
        for (uint32_t v : {s.flags, s.rom, s.vram, s.size, s.bss, static_cast<uint32_t>(s.funcs.size()),
                           static_cast<uint32_t>(s.relocs.size())})
            put(out, v);
        for (auto [offset, size] : s.funcs) {
            put(out, offset);
            put(out, size);
        }
        for (const Reloc& r : s.relocs) {
            for (uint32_t v : {r.offset, r.type, r.value, r.target}) put(out, v);
        }
    }
    for (Name n : dependencies_) {
        // A dependency record is three words, the first written as zero.
        for (uint32_t v : {0u, n.start, n.size}) put(out, v);
    }
    for (auto& [n, dep] : imports_) {
        for (uint32_t v : {n.start, n.size, dep}) put(out, v);
    }
    for (auto& [n, dep] : dependency_events_) {
        for (uint32_t v : {n.start, n.size, dep}) put(out, v);
    }
    for (const auto& r : replacements_) {
        for (uint32_t v : r) put(out, v);
    }
    for (auto& [func, n] : exports_) {
        for (uint32_t v : {func, n.start, n.size}) put(out, v);
    }
    for (auto& [event, func] : callbacks_) {
        put(out, event);
        put(out, func);
    }
    for (Name n : events_) {
        put(out, n.start);
        put(out, n.size);
    }
    for (const auto& h : hooks_) {
        for (uint32_t v : h) put(out, v);
    }
    // Appended bytes come after the last record and are covered by no count.
    out.insert(out.end(), appended_.begin(), appended_.end());
    return out;
}

}  // namespace testkit
