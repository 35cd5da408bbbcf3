// Writes the input of the needle benchmark (bench/viewer/needle_bench.sh): a
// CSV of ~79-byte records in 8 columns, the same bytes on every run (a fixed
// seed), sized so that the needles it is searched for stand in a known share
// of the records:
//   id       1, 2, 3 ...
//   code     "C" and 5 random digits: "C1234" begins one code in 10,000
//   text     2 or 3 words; "gamma" in about a quarter of the records, "gamma
//            delta" in 0.7 % (one in five of those as "Gamma Delta")
//   city     accented names; "Zürich south" in 0.7 % (one in five "ZÜRICH SOUTH")
//   phrase   a CJK word and a Latin one; "東京 data" in 0.7 % (one in five "東京 DATA"),
//            beside near misses ("東京都 data", "大阪 data", "東京 info")
//   date, amount, status
// One text cell in a thousand is quoted around a comma, one around doubled
// quotes and one around a line break, as exported files have them; grep counts
// the last as two lines.
// Usage: make_needle_bench_files FILE [MiB]   (1024 MiB unless given)
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

constexpr uint64_t kMiB = 1024 * 1024;
constexpr uint64_t kDefaultMiB = 1024;
constexpr uint64_t kSeed = 0x5eed0feed1e5ULL;
constexpr size_t kChunkBytes = 4 * kMiB;

// Shares are counted in records per 10,000.
constexpr unsigned kPerTenThousand = 10000;
constexpr unsigned kNeedleShare = 70;      // 0.7 % for each phrase needle
constexpr unsigned kOtherCaseShare = 14;   // of which a fifth in another case
constexpr unsigned kGammaShare = 2430;     // "gamma" alone: with the phrase ~25 %
constexpr unsigned kQuotedPerThousand = 1; // each kind of quoted cell

const char* const kHeader = "id,code,text,city,phrase,date,amount,status\n";

// No word holds "gamma"; "delta" follows "gamma" only in the needle.
const char* const kWords[] = {"alpha", "beta",  "delta", "epsilon", "zeta", "theta",
                              "iota",  "kappa", "sigma", "omega",   "rho",  "lambda"};
const char* const kWordsAfterGamma[] = {"alpha", "beta", "zeta", "theta", "iota", "omega"};
const char* const kCities[] = {"Zürich north", "Zürich", "Genève", "São Paulo", "Kraków",
                               "Malmö",        "Łódź",   "Köln south", "Reykjavík"};
const char* const kPhrases[] = {"東京 info", "大阪 data", "京都 report", "東京都 data", "札幌 データ", "ソウル data"};
const char* const kStatuses[] = {"open", "closed", "held", "shipped"};

template <typename T, size_t N>
constexpr unsigned countOf(const T (&)[N])
{
    return static_cast<unsigned>(N);
}

// splitmix64: fast, and the same sequence on every platform.
class Random {
public:
    explicit Random(uint64_t seed) : state_(seed) {}
    unsigned below(unsigned range) { return static_cast<unsigned>(next() % range); }
    template <typename T, size_t N>
    const char* pick(const T (&list)[N])
    {
        return list[below(countOf(list))];
    }

private:
    uint64_t next()
    {
        uint64_t z = (state_ += 0x9e3779b97f4a7c15ULL);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
        return z ^ (z >> 31);
    }
    uint64_t state_;
};

// Which of the rare forms a needle cell takes: the needle as written, in
// another case, or not at all.
enum class NeedleForm { Written, OtherCase, Absent };

NeedleForm needleForm(Random& random)
{
    const unsigned draw = random.below(kPerTenThousand);
    if (draw >= kNeedleShare)
        return NeedleForm::Absent;
    return draw < kNeedleShare - kOtherCaseShare ? NeedleForm::Written : NeedleForm::OtherCase;
}

void appendQuotedText(Random& random, unsigned kind, std::string& out)
{
    switch (kind) {
    case 0: out += "\"alpha, beta and "; break;
    case 1: out += "\"said \"\"beta\"\" and "; break;
    default: out += "\"first line\nsecond line "; break;
    }
    out += random.pick(kWords);
    out += '"';
}

void appendWords(Random& random, unsigned count, std::string& out)
{
    for (unsigned i = 0; i < count; ++i) {
        if (i)
            out += ' ';
        out += random.pick(kWords);
    }
}

void appendText(Random& random, std::string& out)
{
    const unsigned quoted = random.below(1000);
    if (quoted < 3 * kQuotedPerThousand)
        return appendQuotedText(random, quoted / kQuotedPerThousand, out);
    const NeedleForm form = needleForm(random);
    if (form != NeedleForm::Absent) {
        const bool wordFirst = random.below(2);
        if (wordFirst)
            out.append(random.pick(kWords)).append(" ");
        out += form == NeedleForm::Written ? "gamma delta" : "Gamma Delta";
        if (!wordFirst)
            out.append(" ").append(random.pick(kWords));
        return;
    }
    const unsigned words = 2 + random.below(2);
    if (random.below(kPerTenThousand) >= kGammaShare)
        return appendWords(random, words, out);
    const unsigned at = random.below(words);
    appendWords(random, at, out);
    out += at ? " gamma" : "gamma";
    for (unsigned i = at + 1; i < words; ++i)
        out.append(" ").append(random.pick(kWordsAfterGamma));
}

// A cell that holds the needle in its share of the records (written as
// asked or in another case), and one of `others` in the rest.
template <size_t N>
const char* needleCell(Random& random, const char* written, const char* otherCase, const char* const (&others)[N])
{
    switch (needleForm(random)) {
    case NeedleForm::Written: return written;
    case NeedleForm::OtherCase: return otherCase;
    case NeedleForm::Absent: break;
    }
    return random.pick(others);
}

void appendRecord(uint64_t id, Random& random, std::string& out)
{
    char head[64];
    std::snprintf(head, sizeof head, "%llu,C%05u,", static_cast<unsigned long long>(id), random.below(100000));
    out += head;
    appendText(random, out);
    out.append(",").append(needleCell(random, "Zürich south", "ZÜRICH SOUTH", kCities));
    out.append(",").append(needleCell(random, "東京 data", "東京 DATA", kPhrases));
    char tail[96];
    std::snprintf(tail, sizeof tail, ",2024-%02u-%02u,%u.%02u,%s\n", 1 + random.below(12), 1 + random.below(28),
                  random.below(10000), random.below(100), random.pick(kStatuses));
    out += tail;
}

// Writes records until the file holds at least `bytes`; returns the number of
// records, or -1 when the file could not be written.
int64_t writeCsv(const std::string& path, uint64_t bytes)
{
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (!out) {
        std::perror(path.c_str());
        return -1;
    }
    Random random(kSeed);
    std::string chunk = kHeader;
    chunk.reserve(kChunkBytes + 512);
    uint64_t written = 0;
    uint64_t id = 0;
    bool failed = false;
    while (!failed && written + chunk.size() < bytes) {
        appendRecord(++id, random, chunk);
        if (chunk.size() < kChunkBytes)
            continue;
        failed = std::fwrite(chunk.data(), 1, chunk.size(), out) != chunk.size();
        written += chunk.size();
        chunk.clear();
    }
    failed = failed || std::fwrite(chunk.data(), 1, chunk.size(), out) != chunk.size();
    if (std::fclose(out) != 0 || failed) {
        std::perror(path.c_str());
        return -1;
    }
    return static_cast<int64_t>(id);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: %s FILE [MiB]\n", argv[0]);
        return 2;
    }
    const uint64_t mib = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : kDefaultMiB;
    if (mib == 0) {
        std::fprintf(stderr, "%s: the size must be a whole number of MiB above 0\n", argv[0]);
        return 2;
    }
    const int64_t records = writeCsv(argv[1], mib * kMiB);
    if (records < 0)
        return 1;
    std::printf("%lld records\n", static_cast<long long>(records));
    return 0;
}
