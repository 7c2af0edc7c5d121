/*
 * Writes a PDF to a device while its pages are being painted. Painting through PdfEngine and the
 * direct text calls both append operators to the content of the current page, which endPage()
 * hands to Output, whose thread compresses it, writes it and notes where objects start. Object
 * numbers are reserved before the objects exist, so pages can refer to fonts and totals that come
 * later. Glyph use is gathered over the whole document, which is why finish() writes the totals,
 * then the fonts, then the page list and the cross-reference table.
 */
#include "PdfDocument.h"
#include "core/WorkerThread.h"
#include "reports/ReportEngine.h"
#include "reports/TextCache.h"

#include <QFontDatabase>
#include <QHash>
#include <QIODevice>
#include <QImage>
#include <QPaintEngine>
#include <QPainterPath>
#include <QPixmap>
#include <QRawFont>
#include <QTextItem>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <hb-subset.h>
#include <algorithm>
#include <array>
#include <cmath>
#include <deque>
#include <map>
#include <vector>

namespace Report {

namespace {

// ---- Numbers and strings as PDF writes them ------------------------------------------------------

// A number with at most `decimals` decimals, trailing zeros dropped.
void appendNumber(QByteArray& out, double v, int decimals = 2)
{
    // The table ends at five decimals, so `decimals` must be from 0 to 5.
    static constexpr qint64 kScale[] = {1, 10, 100, 1000, 10000, 100000};
    const qint64 scale = kScale[decimals];
    // Rounding to whole steps first leaves integer work, with no exponent and no locale's comma,
    // neither of which PDF reads. 1.05 with two decimals is 105 steps: whole 1, rest 5, written
    // "1.05". -0.001 rounds to 0 before the sign is looked at, so "-0" never appears.
    qint64 n = std::llround(v * static_cast<double>(scale));
    if (n < 0) {
        out += '-';
        n = -n;
    }
    char buf[32];
    int len = 0;
    qint64 whole = n / scale, frac = n % scale;
    char digits[24];
    int nd = 0;
    do {
        digits[nd++] = static_cast<char>('0' + whole % 10);
        whole /= 10;
    } while (whole);
    while (nd)
        buf[len++] = digits[--nd];
    if (frac) {
        buf[len++] = '.';
        // Stops as soon as the rest is 0, which drops trailing zeros: 12.5 has the rest 50, writes
        // "5" and ends. Zeros inside the fraction are kept, because s goes down one place at a
        // time.
        for (qint64 s = scale / 10; s > 0 && frac; s /= 10) {
            buf[len++] = static_cast<char>('0' + frac / s);
            frac %= s;
        }
    }
    out.append(buf, len);
}

// A glyph id as a literal string's two bytes, escaped where PDF needs it.
void appendGlyph(QByteArray& out, quint16 gid)
{
    // High byte first, as the Identity-H encoding reads its codes. A plain parenthesis could end
    // the string early, and a raw carriage return would be read as a line feed: glyph 40 goes out
    // as a zero byte and "\(".
    for (const char c : {static_cast<char>(gid >> 8), static_cast<char>(gid & 0xff)}) {
        switch (c) {
        case '(': out += "\\("; break;
        case ')': out += "\\)"; break;
        case '\\': out += "\\\\"; break;
        case '\r': out += "\\r"; break;
        case '\n': out += "\\n"; break;
        default: out += c;
        }
    }
}

// Hex needs no escaping, whatever the title holds. "Á" (U+00C1) gives <feff00c1>; a character
// beyond U+FFFF goes as its two surrogates.
QByteArray pdfText(const QString& s)
{
    // A text string as UTF-16BE with its byte order mark, hex.
    QByteArray bytes("\xfe\xff", 2);
    for (const QChar c : s) {
        bytes += static_cast<char>(c.unicode() >> 8);
        bytes += static_cast<char>(c.unicode() & 0xff);
    }
    return '<' + bytes.toHex() + '>';
}

QByteArray deflate(const QByteArray& data)
{
    // qCompress's zlib stream, without the 4-byte length it puts first: a fast level, the files are
    // written as fast as the pages come.
    QByteArray z = qCompress(data, 1);
    return z.mid(4);
}

// ---- TrueType tables -----------------------------------------------------------------------------

quint16 u16(const QByteArray& b, qsizetype at)
{
    // A read past the end gives 0, so a short or missing table reads as zeros. Callers that divide
    // by such a value or use it as a count set their own lower bound.
    if (at + 2 > b.size())
        return 0;
    return static_cast<quint16>((static_cast<uchar>(b[at]) << 8) | static_cast<uchar>(b[at + 1]));
}

// For signed fields such as the descent: 0xFF38 is -200.
qint16 s16(const QByteArray& b, qsizetype at)
{
    return static_cast<qint16>(u16(b, at));
}

void add32(QByteArray& b, quint32 v)
{
    b += static_cast<char>(v >> 24);
    b += static_cast<char>((v >> 16) & 0xff);
    b += static_cast<char>((v >> 8) & 0xff);
    b += static_cast<char>(v & 0xff);
}

void add16(QByteArray& b, quint16 v)
{
    b += static_cast<char>(v >> 8);
    b += static_cast<char>(v & 0xff);
}

// Sums big-endian 32-bit words, letting the sum wrap, with the last word filled up with zeros. The
// bytes 00 01 00 00 80 give 0x00010000 + 0x80000000 = 0x80010000.
quint32 tableChecksum(const QByteArray& t)
{
    quint32 sum = 0;
    for (qsizetype i = 0; i < t.size(); i += 4) {
        quint32 v = 0;
        for (int k = 0; k < 4; ++k)
            v = (v << 8) | (i + k < t.size() ? static_cast<uchar>(t[i + k]) : 0u);
        sum += v;
    }
    return sum;
}

// The face's outlines: TrueType's glyf, or OpenType's CFF.
bool isCff(const QRawFont& raw)
{
    return raw.fontTable("glyf").isEmpty() && !raw.fontTable("CFF ").isEmpty();
}

// The first four tables hold the metrics that faceOf() and writeFace() read. Outlines must be
// there too: CFF, or glyf together with the loca that indexes it.
bool hasOutlineTables(const QRawFont& raw)
{
    for (const char* tag : {"head", "hhea", "hmtx", "maxp"})
        if (raw.fontTable(tag).isEmpty())
            return false;
    return isCff(raw) || !(raw.fontTable("glyf").isEmpty() || raw.fontTable("loca").isEmpty());
}

// An sfnt file of the given tables, the directory sorted by tag as the format asks.
QByteArray sfnt(const std::map<QByteArray, QByteArray>& tables, bool cff)
{
    QByteArray file;
    const quint16 n = static_cast<quint16>(tables.size());
    quint16 power = 1, log2 = 0;
    // The largest power of two not above the table count, for the header's search fields. Ten
    // tables give power 8 and log2 3, so the fields are 128, 3 and 160 - 128 = 32.
    while (power * 2 <= n) {
        power *= 2;
        ++log2;
    }
    add32(file, cff ? 0x4F54544F : 0x00010000); // "OTTO" for CFF outlines
    add16(file, n);
    add16(file, static_cast<quint16>(power * 16));
    add16(file, log2);
    add16(file, static_cast<quint16>(n * 16 - power * 16));
    // Data starts after the 12-byte header and 16 bytes per table: at 172 for ten tables. The
    // directory keeps a table's true length, while the offset moves on by that length rounded up
    // to 4.
    quint32 offset = 12 + 16u * n;
    for (const auto& [tag, t] : tables) {
        file += tag;
        add32(file, tableChecksum(t));
        add32(file, offset);
        add32(file, static_cast<quint32>(t.size()));
        offset += static_cast<quint32>((t.size() + 3) & ~3);
    }
    // Same map, same order as the directory above. The header's size is a multiple of 4, so
    // padding the whole file to 4 pads each table exactly as the offsets assumed.
    for (const auto& [tag, t] : tables) {
        file += t;
        while (file.size() % 4)
            file += '\0';
    }
    return file;
}

// The face's file cut to the glyphs used, by HarfBuzz's subsetter; glyph ids stay as they are (the pages
// were written with them). Only the tables a PDF viewer reads go in: the system's file is not at hand,
// its tables are. Empty when the subsetter fails.
QByteArray subset(const QRawFont& raw, const std::vector<bool>& used)
{
    const bool cff = isCff(raw);
    std::map<QByteArray, QByteArray> tables;
    const auto take = [&](const char* tag) {
        // A table the face lacks is left out of the directory, since several of those asked for
        // are optional.
        const QByteArray t = raw.fontTable(tag);
        if (!t.isEmpty())
            tables.emplace(QByteArray(tag), t);
    };
    for (const char* tag : {"head", "hhea", "hmtx", "maxp", "OS/2", "cmap", "post"})
        take(tag);
    if (cff) {
        take("CFF ");
    } else {
        for (const char* tag : {"glyf", "loca", "cvt ", "fpgm", "prep"})
            take(tag);
    }
    const QByteArray source = sfnt(tables, cff);
    const auto blobOf = [](const QByteArray& b) {
        // The blob points into the byte array without copying it, so `source` has to live until
        // the face is destroyed at the end of the function.
        return hb_blob_create(b.constData(), static_cast<unsigned>(b.size()), HB_MEMORY_MODE_READONLY, nullptr, nullptr);
    };
    hb_blob_t* blob = blobOf(source);
    hb_face_t* face = hb_face_create(blob, 0);
    // The face holds its own reference to the blob, so ours can go at once.
    hb_blob_destroy(blob);
    hb_subset_input_t* input = hb_subset_input_create_or_fail();
    QByteArray out;
    if (input) {
        hb_set_t* glyphs = hb_subset_input_glyph_set(input);
        for (size_t g = 0; g < used.size(); ++g)
            if (used[g])
                hb_set_add(glyphs, static_cast<hb_codepoint_t>(g));
        // Without the second flag glyph 0 would lose its outline, and a character that no font has
        // would show as a blank instead of the missing-glyph box.
        hb_subset_input_set_flags(input, HB_SUBSET_FLAGS_RETAIN_GIDS | HB_SUBSET_FLAGS_NOTDEF_OUTLINE);
        if (hb_face_t* result = hb_subset_or_fail(face, input)) {
            hb_blob_t* bytes = hb_face_reference_blob(result);
            unsigned length = 0;
            const char* data = hb_blob_get_data(bytes, &length);
            // A deep copy: the data belongs to the blob released on the next line.
            out = QByteArray(data, static_cast<qsizetype>(length));
            hb_blob_destroy(bytes);
            hb_face_destroy(result);
        }
        hb_subset_input_destroy(input);
    }
    hb_face_destroy(face);
    return out;
}

// One font file embedded: its glyphs as used, their widths and the characters they stand for.
struct Face
{
    QRawFont raw;
    int object = 0; // the Type0 font
    QByteArray name; // resource name, "F1"
    QByteArray postScriptName;
    int unitsPerEm = 1000;
    int glyphCount = 0;
    QByteArray hmtx;
    int hMetrics = 0;
    std::vector<bool> used;
    std::vector<char32_t> unicode; // per glyph, the first character drawn with it (0: none)

    double width(quint16 gid) const // glyph space: thousandths of the em
    {
        // A font may list fewer widths than glyphs; those past the list share the last one. An
        // entry has 4 bytes with the advance first: an advance of 1024 in a 2048-unit em gives
        // 500.
        const int i = std::min<int>(gid, hMetrics - 1);
        return u16(hmtx, static_cast<qsizetype>(i) * 4) * 1000.0 / unitsPerEm;
    }
    void use(quint16 gid, char32_t c)
    {
        // Ids past the face's glyph count are ignored. When several characters share a glyph the
        // first one stays, and that is what searching or copying the text will find.
        if (gid >= used.size())
            return;
        used[gid] = true;
        if (!unicode[gid])
            unicode[gid] = c;
    }
};

// A text encoded for one font: runs of glyph strings, each in the face that has its characters.
struct Run
{
    int face;
    QByteArray glyphs; // literal string contents
};
using Encoded = std::vector<Run>;

// A total of pages waiting for the count: which box (one per distinct box, few), which page.
struct TotalBox
{
    QTransform matrix;
    QRectF box;
    QFont font;
    int alignment;
    QString prefix;
};

// The page already refers to `object`; writeTotals() gives it a body once the number of pages is
// known. `box` indexes totalBoxes, so each page adds three integers.
struct Total
{
    int object;
    int box;
    int page;
};

// The file's bytes, written in the order they are given by a thread of their own, which also compresses
// the streams: the thread that lays the pages out never waits on zlib or on the disk. A few writes wait
// at most (the pages' memory stays flat); where each object starts is known once drain() returns.
class Output
{
public:
    explicit Output(QIODevice& out) : m_out(out) {}
    // Writes still queued are dropped; just the job in hand is finished. Whoever wants the whole
    // file must call drain() first. The join has to happen here, because the mutex and the queue
    // are declared after m_thread and would be destroyed before it.
    ~Output()
    {
        {
            const std::lock_guard lock(m_mutex);
            m_stopping = true;
            m_jobs.clear();
        }
        m_ready.notify_all();
        if (m_thread.joinable())
            m_thread.join();
    }
    Output(const Output&) = delete;
    Output& operator=(const Output&) = delete;

    // Written here and now, before the thread starts: a device that cannot be written is known at once.
    void first(const QByteArray& bytes)
    {
        // No lock is needed, as no other thread exists yet. Starting the thread here also means
        // that all members are constructed before run() touches them.
        put(bytes);
        m_thread = WorkerThread([this] { run(); });
    }
    void raw(QByteArray bytes) { push({Job::Raw, -1, {}, std::move(bytes), false}); }
    // Opens an object whose body follows through raw(), for bodies sent in pieces; the caller
    // writes "endobj" itself.
    void begin(int object) { push({Job::Begin, object, {}, {}, false}); }
    void object(int object, QByteArray body) { push({Job::Object, object, {}, std::move(body), false}); }
    void stream(int object, QByteArray dict, QByteArray data, bool compress)
    {
        push({Job::Stream, object, std::move(dict), std::move(data), compress});
    }

    // Waits for every write given so far.
    void drain()
    {
        // An empty queue is not enough: the last job may have been taken and still be under way,
        // hence m_busy. After this returns, pos() and offset() can be read as long as no new job
        // changes them.
        std::unique_lock lock(m_mutex);
        m_room.wait(lock, [&] { return m_jobs.empty() && !m_busy; });
    }
    bool failed() const { return m_failed; }
    // After drain(): the file's length, and where an object starts (0: not written).
    qint64 pos() const { return m_pos; }
    qint64 offset(int object) const
    {
        return static_cast<size_t>(object) < m_offsets.size() ? m_offsets[static_cast<size_t>(object)] : 0;
    }

private:
    struct Job
    {
        enum Kind { Raw, Begin, Object, Stream } kind;
        int object;
        QByteArray dict, data;
        bool compress;
    };
    static constexpr size_t kInFlight = 8;

    void push(Job job)
    {
        {
            std::unique_lock lock(m_mutex);
            // Blocks the painting thread while eight jobs wait, which bounds the memory when the
            // device is slower than the layout.
            m_room.wait(lock, [&] { return m_jobs.size() < kInFlight; });
            m_jobs.push_back(std::move(job));
        }
        m_ready.notify_one();
    }

    void put(const QByteArray& bytes)
    {
        // After a failure the bytes are dropped but the jobs are still taken, so push() and
        // drain() do not hang; the caller learns of it from failed().
        if (m_failed)
            return;
        if (m_out.write(bytes) != bytes.size())
            m_failed = true;
        // The position is counted here rather than asked of the device, so offsets run from the
        // first byte written and a sequential device will do.
        m_pos += bytes.size();
    }

    void starts(int object)
    {
        // Numbers are reserved long before some objects are written, so they come out of order;
        // the gap is filled with 0, "not written".
        if (static_cast<size_t>(object) >= m_offsets.size())
            m_offsets.resize(static_cast<size_t>(object) + 1, 0);
        m_offsets[static_cast<size_t>(object)] = m_pos;
        put(QByteArray::number(object) + " 0 obj\n");
    }

    void run()
    {
        for (;;) {
            Job job;
            {
                std::unique_lock lock(m_mutex);
                m_ready.wait(lock, [&] { return !m_jobs.empty() || m_stopping; });
                if (m_stopping)
                    return;
                job = std::move(m_jobs.front());
                m_jobs.pop_front();
                // Set under the lock that removed the job, so drain() cannot see an empty queue
                // and an idle writer while the job is in hand.
                m_busy = true;
            }
            m_room.notify_all();
            switch (job.kind) {
            case Job::Raw:
                put(job.data);
                break;
            case Job::Begin:
                starts(job.object);
                break;
            case Job::Object:
                starts(job.object);
                put(job.data);
                put("\nendobj\n");
                break;
            case Job::Stream: {
                // Compressed before the dictionary is written, because /Length must give the size
                // of the bytes as they lie in the file.
                const QByteArray bytes = job.compress ? deflate(job.data) : job.data;
                starts(job.object);
                put("<<" + job.dict + " /Length " + QByteArray::number(bytes.size()) +
                    (job.compress ? " /Filter /FlateDecode" : "") + ">>\nstream\n");
                put(bytes);
                put("\nendstream\nendobj\n");
                break;
            }
            }
            {
                const std::lock_guard lock(m_mutex);
                m_busy = false;
            }
            // The second wake-up is for drain(), which waits for the job to be finished; the one
            // after the pop serves push(), which waits for room.
            m_room.notify_all();
        }
    }

    QIODevice& m_out;
    WorkerThread m_thread;
    std::mutex m_mutex;
    std::condition_variable m_ready, m_room;
    std::deque<Job> m_jobs;
    bool m_busy = false, m_stopping = false;
    // The writing thread's own while it runs; read by the others after drain().
    std::atomic<bool> m_failed{false};
    qint64 m_pos = 0;
    std::vector<qint64> m_offsets;
};

} // namespace

// Translates QPainter's calls into page content. AllFeatures tells Qt to emulate nothing, so
// transforms and clips arrive as state and are applied here. begin() and end() do nothing, since
// pages are opened and closed on the document.
class PdfEngine final : public QPaintEngine
{
public:
    explicit PdfEngine(PdfDocument::Private& d) : QPaintEngine(AllFeatures), m_d(d) {}
    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    void updateState(const QPaintEngineState& state) override;
    void drawLines(const QLineF* lines, int count) override;
    void drawRects(const QRectF* rects, int count) override;
    void drawPolygon(const QPointF* points, int count, PolygonDrawMode mode) override;
    void drawPath(const QPainterPath& path) override;
    void drawTextItem(const QPointF& p, const QTextItem& item) override;
    void drawPixmap(const QRectF& r, const QPixmap& pm, const QRectF& sr) override;
    void drawImage(const QRectF& r, const QImage& image, const QRectF& sr, Qt::ImageConversionFlags flags) override;
    Type type() const override { return QPaintEngine::User; }

private:
    PdfDocument::Private& m_d;
};

struct PdfDocument::Private
{
    QSizeF pageSize; // points
    int resolution;
    // At 1200 dpi this is 72 / 1200 = 0.06. Content is written in points with this factor, without
    // a scaling matrix in the page.
    double k; // points per device pixel
    QString title, creator;
    Output output;
    // Numbers 1 to 4 are fixed for the catalog, page list, font dictionary and document
    // information, so the first reserve() gives 5.
    int objects = kInfo; // the object numbers given so far
    bool failed = false; // a face that could not be made; the device's own failures are the output's
    // The page objects: a deque grows without copying what it holds.
    std::deque<int> pages;
    bool inPage = false;
    PdfEngine engine;

    // The page being drawn: its content, the forms and images it shows.
    QByteArray content;
    // Resource names with their object numbers; endPage() lists them in the page's resources,
    // without which "Do" would find nothing.
    std::vector<std::pair<QByteArray, int>> xobjects;

    // The content's graphics state as last set in it; reset where a page starts or "Q" restores.
    struct Emitted
    {
        // These are the values a PDF page starts with, so a fresh page needs no operator for solid
        // black at width 1. Face and size start at -1 because a page has no font until one is set.
        QColor stroke = Qt::black, fill = Qt::black;
        double width = 1;
        int cap = 0, join = 0;
        QList<qreal> dash;
        int face = -1;
        double size = -1;
    } emitted;

    // The painter's state as the engine was told it.
    QPen pen;
    QBrush brush;
    QTransform matrix;
    // Each one was mapped when it was set, so a later change of the painter's matrix does not move
    // it.
    std::vector<QPainterPath> clips; // device coordinates
    bool clipEnabled = false, clipDirty = false, clipOpen = false;

    std::vector<Face> faces;
    QHash<QString, int> faceByFile; // family and style of the file
    QFont lastFont;
    int lastFace = -1;
    struct FontFaces
    {
        QFont font;
        int face;
        std::vector<quint32> bmp; // per character: face << 16 | glyph, + 1; 0 not looked up
        QHash<char32_t, quint32> other;
        TextCache<Encoded> texts{kTextsKept};
    };
    std::vector<std::unique_ptr<FontFaces>> fonts;
    FontFaces* lastFonts = nullptr;
    std::array<std::vector<QRawFont>, 4> fallbacks; // by bold and italic

    bool openType = false; // a CFF face embedded: its font file needs PDF 1.6
    std::vector<TotalBox> totalBoxes;
    std::deque<Total> totals;

    static constexpr int kCatalog = 1, kPages = 2, kFonts = 3, kInfo = 4;
    // Distinct texts kept encoded per font and generation: codes, headings and names repeat within a few
    // pages; a product's name seldom does, and a bigger cache only grows the memory with the rows.
    static constexpr qsizetype kTextsKept = 2048;

    Private(QIODevice& device, const QSizeF& size, int dpi)
        : pageSize(size), resolution(dpi), k(72.0 / dpi), output(device), engine(*this)
    {
        output.first("%PDF-1.4\n%\xe2\xe3\xcf\xd3\n");
    }

    bool ok() const { return !failed && !output.failed(); }
    void write(const QByteArray& bytes) { output.raw(bytes); }
    int reserve() { return ++objects; }
    void beginObject(int object) { output.begin(object); }
    void writeObject(int object, const QByteArray& body) { output.object(object, body); }
    void writeStream(int object, const QByteArray& dict, const QByteArray& data, bool compress = true)
    {
        output.stream(object, dict, data, compress);
    }

    // Device pixels (y down) to page points (y up).
    QTransform toPage() const { return QTransform(k, 0, 0, -k, 0, pageSize.height()); }

    // ---- Fonts ----

    int faceOf(const QRawFont& raw)
    {
        // The key has no size: fonts that differ in size alone share one embedded file.
        const QString key = raw.familyName() + u'\x1f' + raw.styleName();
        const auto it = faceByFile.constFind(key);
        if (it != faceByFile.constEnd())
            return *it;
        Face f;
        f.raw = raw;
        f.object = reserve();
        f.name = "F" + QByteArray::number(faces.size() + 1);
        QByteArray ps = (raw.familyName() + u'-' + raw.styleName()).toLatin1();
        // Spaces, delimiters and "#" have a meaning inside a PDF name. Spaces are dropped, the
        // others and anything outside printable ASCII become "_".
        ps.replace(' ', "");
        for (char& c : ps)
            if (c < 33 || c > 126 || c == '/' || c == '(' || c == ')' || c == '[' || c == ']' || c == '<' ||
                c == '>' || c == '{' || c == '}' || c == '%' || c == '#')
                c = '_';
        f.postScriptName = ps;
        const QByteArray head = raw.fontTable("head");
        // A missing head table reads as 0; the floor of 16 keeps width() from dividing by zero.
        f.unitsPerEm = std::max<int>(16, u16(head, 18));
        f.glyphCount = u16(raw.fontTable("maxp"), 4);
        f.hmtx = raw.fontTable("hmtx");
        // Bounded by what the hmtx table really holds, and at least 1 so that the last index used
        // in width() is not negative.
        f.hMetrics = std::max<int>(1, std::min<int>(u16(raw.fontTable("hhea"), 34), static_cast<int>(f.hmtx.size() / 4)));
        f.used.assign(static_cast<size_t>(f.glyphCount), false);
        f.unicode.assign(static_cast<size_t>(f.glyphCount), 0);
        f.used[0] = f.glyphCount > 0;
        faces.push_back(std::move(f));
        const int index = static_cast<int>(faces.size() - 1);
        faceByFile.insert(key, index);
        return index;
    }

    FontFaces& fontsOf(const QFont& font)
    {
        if (lastFonts && font == lastFonts->font)
            return *lastFonts;
        // Entries live behind unique_ptr, so lastFonts and references already handed out stay
        // valid when the vector grows.
        for (const auto& f : fonts)
            if (f->font == font)
                return *(lastFonts = f.get());
        auto f = std::make_unique<FontFaces>();
        f->font = font;
        QFont sized = font;
        // Any fixed size will do: the raw font serves for its tables and glyph ids, and neither
        // depends on it.
        sized.setPixelSize(100);
        f->face = faceOf(QRawFont::fromFont(sized));
        // One slot per character up to U+FFFF: 65536 x 4 bytes, or 256 KB for each distinct QFont.
        f->bmp.assign(0x10000, 0);
        fonts.push_back(std::move(f));
        return *(lastFonts = fonts.back().get());
    }

    // The face and glyph of a character: the font's own, else the first installed TrueType family that
    // has it (as Qt falls back), else the font's missing glyph.
    quint32 glyphOf(FontFaces& f, char32_t c)
    {
        // Slots hold the result plus 1, so that 0 can mean "not looked up" while face 0 with glyph
        // 0 remains a valid answer. Face 2 and glyph 36 give 2 x 65536 + 36 = 131108, stored as
        // 131109.
        quint32* slot = nullptr;
        if (c < 0x10000)
            slot = &f.bmp[c];
        else if (const auto it = f.other.constFind(c); it != f.other.constEnd())
            return *it;
        if (slot && *slot)
            return *slot - 1;
        const auto lookUp = [](const QRawFont& raw, char32_t ch) -> quint16 {
            const QString s = QString::fromUcs4(&ch, 1);
            const QList<quint32> g = raw.glyphIndexesForString(s);
            return g.isEmpty() ? 0 : static_cast<quint16>(g.front());
        };
        quint32 found = static_cast<quint32>(f.face) << 16;
        // Glyph 0 is the missing glyph and counts as not found. The search of other families is
        // kept to characters above the space, so controls do not set it off.
        if (const quint16 g = lookUp(faces[static_cast<size_t>(f.face)].raw, c))
            found |= g;
        else if (c > 0x20) {
            // The installed TrueType families in the font's weight and slant, made once.
            std::vector<QRawFont>& candidates = fallbacks[(f.font.bold() ? 2 : 0) | (f.font.italic() ? 1 : 0)];
            if (candidates.empty()) {
                for (const QString& family : QFontDatabase::families()) {
                    QFont other(family);
                    other.setPixelSize(100);
                    other.setBold(f.font.bold());
                    other.setItalic(f.font.italic());
                    const QRawFont raw = QRawFont::fromFont(other);
                    if (raw.isValid() && hasOutlineTables(raw))
                        candidates.push_back(raw);
                }
                if (candidates.empty())
                    candidates.push_back(QRawFont()); // none: not looked for again
            }
            for (const QRawFont& raw : candidates) {
                if (!raw.isValid() || !raw.supportsCharacter(static_cast<uint>(c)))
                    continue;
                if (const quint16 g = lookUp(raw, c)) {
                    // The fallback becomes an embedded face only now that a character needs it;
                    // being a candidate costs nothing in the file.
                    found = (static_cast<quint32>(faceOf(raw)) << 16) | g;
                    break;
                }
            }
        }
        // A failed search is remembered as well, so a character that no family has is searched for
        // once per font.
        if (slot)
            *slot = found + 1;
        else
            f.other.insert(c, found);
        return found;
    }

    const Encoded& encode(FontFaces& f, const QString& text)
    {
        // A known text marks no glyphs again and need not: the marks last for the whole document
        // and were made when it was first encoded.
        if (const Encoded* known = f.texts.find(text))
            return *known;
        Encoded runs;
        for (qsizetype i = 0; i < text.size(); ++i) {
            char32_t c = text[i].unicode();
            // A surrogate pair is joined into one character and consumes two positions; a lone
            // surrogate is looked up as it stands.
            if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
                c = QChar::surrogateToUcs4(text[i], text[i + 1]);
                ++i;
            }
            const quint32 g = glyphOf(f, c);
            const int face = static_cast<int>(g >> 16);
            const quint16 gid = static_cast<quint16>(g & 0xffff);
            faces[static_cast<size_t>(face)].use(gid, c);
            // A new run starts only where the face changes. If the middle letter of "abc" comes
            // from a fallback face, the text makes three runs.
            if (runs.empty() || runs.back().face != face)
                runs.push_back({face, {}});
            appendGlyph(runs.back().glyphs, gid);
        }
        return f.texts.insert(text, std::move(runs));
    }

    // ---- Content ----

    void resetEmitted()
    {
        emitted = Emitted();
        emitted.face = -1;
        emitted.size = -1;
    }

    void appendColor(const QColor& c, bool stroke)
    {
        const QColor rgb = c.toRgb();
        // Equal components fit the one-number gray operators: black is "0 g" instead of "0 0 0
        // rg". Upper case sets the stroke colour, lower case the fill.
        if (rgb.red() == rgb.green() && rgb.green() == rgb.blue()) {
            appendNumber(content, rgb.redF(), 3);
            content += stroke ? " G\n" : " g\n";
            return;
        }
        appendNumber(content, rgb.redF(), 3);
        content += ' ';
        appendNumber(content, rgb.greenF(), 3);
        content += ' ';
        appendNumber(content, rgb.blueF(), 3);
        content += stroke ? " RG\n" : " rg\n";
    }

    void setFill(const QColor& c)
    {
        if (c.rgb() == emitted.fill.rgb())
            return;
        appendColor(c, false);
        emitted.fill = c;
    }

    void applyClip()
    {
        // Changes of clip merely set clipDirty; the operators are written here, when something is
        // about to be drawn, so clips that nothing uses leave no trace in the page.
        if (!clipDirty)
            return;
        clipDirty = false;
        // PDF can narrow a clip but not widen it. The old one is left by closing its "q", and the
        // new one gets a "q" of its own.
        if (clipOpen)
            content += "Q\n";
        clipOpen = false;
        resetEmitted();
        if (!clipEnabled || clips.empty())
            return;
        content += "q\n";
        clipOpen = true;
        for (const QPainterPath& p : clips) {
            // Clips are already in device pixels, hence the identity. Successive "W" operators
            // intersect, as Qt's do, and "n" ends the path without painting it.
            appendPath(p, QTransform());
            content += p.fillRule() == Qt::OddEvenFill ? "W* n\n" : "W n\n";
        }
    }

    // The pen as the content's stroke state; false for no pen.
    bool applyPen()
    {
        if (pen.style() == Qt::NoPen || pen.brush().style() == Qt::NoBrush)
            return false;
        const QColor c = pen.color();
        if (c.rgb() != emitted.stroke.rgb()) {
            appendColor(c, true);
            emitted.stroke = c;
        }
        // The width follows the painter's scale by the square root of the area factor: doubling
        // both axes has determinant 4 and doubles the width. Cosmetic pens skip this, and width 0
        // stays 0, PDF's thinnest line.
        double w = pen.widthF();
        if (!pen.isCosmetic())
            w *= std::sqrt(std::abs(matrix.determinant()));
        w *= k;
        if (pen.widthF() == 0)
            w = 0;
        if (std::abs(w - emitted.width) > 1e-4) {
            appendNumber(content, w, 3);
            content += " w\n";
            emitted.width = w;
        }
        // PDF's numbers: 0 butt, 1 round, 2 square. A default QPen has square caps while a page
        // starts with butt ones, so the first default line on a page writes "2 J".
        const int cap = pen.capStyle() == Qt::FlatCap ? 0 : pen.capStyle() == Qt::RoundCap ? 1 : 2;
        if (cap != emitted.cap) {
            content += QByteArray::number(cap) + " J\n";
            emitted.cap = cap;
        }
        const int join = pen.joinStyle() == Qt::RoundJoin ? 1 : pen.joinStyle() == Qt::BevelJoin ? 2 : 0;
        if (join != emitted.join) {
            content += QByteArray::number(join) + " j\n";
            emitted.join = join;
        }
        QList<qreal> dash;
        if (pen.style() != Qt::SolidLine) {
            // Qt gives dashes in pen widths and PDF wants lengths, hence the factor. With width 0
            // all dashes would vanish, so one device pixel is the unit instead.
            const double unit = w > 0 ? w : k;
            for (const qreal d : pen.dashPattern())
                dash << d * unit;
        }
        if (dash != emitted.dash) {
            content += '[';
            for (const qreal d : dash) {
                appendNumber(content, d, 3);
                content += ' ';
            }
            content += "] 0 d\n";
            emitted.dash = dash;
        }
        return true;
    }

    bool applyBrush()
    {
        if (brush.style() == Qt::NoBrush || brush.color().alpha() == 0)
            return false;
        setFill(brush.color());
        return true;
    }

    void appendPoint(const QPointF& device)
    {
        // Flips y, as PDF counts from the bottom. On a page 842 points high with k = 0.06, device
        // (500, 1000) becomes "30 782". The operator is left to the caller.
        appendNumber(content, device.x() * k);
        content += ' ';
        appendNumber(content, pageSize.height() - device.y() * k);
    }

    // A path in painter coordinates mapped by m to device pixels.
    void appendPath(const QPainterPath& path, const QTransform& m)
    {
        for (int i = 0; i < path.elementCount(); ++i) {
            const QPainterPath::Element& e = path.elementAt(i);
            // Qt stores a curve as three elements, the two control points and the end, and PDF's
            // "c" takes all three. The loop's own step covers the first, so 2 are added here.
            if (e.type == QPainterPath::CurveToElement && i + 2 < path.elementCount()) {
                for (int j = 0; j < 3; ++j) {
                    const QPainterPath::Element& c = path.elementAt(i + j);
                    appendPoint(m.map(QPointF(c.x, c.y)));
                    content += ' ';
                }
                content += "c\n";
                i += 2;
                continue;
            }
            appendPoint(m.map(QPointF(e.x, e.y)));
            content += e.type == QPainterPath::MoveToElement ? " m\n" : " l\n";
        }
    }

    void paint(bool stroke, bool fill, bool oddEven)
    {
        // The operator that ends the path built before it; the star forms use the even-odd rule.
        // Nothing else may come between the path and this.
        if (stroke && fill)
            content += oddEven ? "B*\n" : "B\n";
        else if (fill)
            content += oddEven ? "f*\n" : "f\n";
        else if (stroke)
            content += "S\n";
        else
            content += "n\n";
    }

    void text(const QTransform& m, const QPointF& p, const QFont& font, const QString& s, const QColor& color,
              QByteArray* into = nullptr)
    {
        if (s.isEmpty())
            return;
        // With `into`, the text goes to a content stream other than the page's: the clip, the fill
        // colour and `emitted` describe the page, so they are neither used nor changed.
        FontFaces& f = fontsOf(font);
        const Encoded& runs = encode(f, s);
        QByteArray& out = into ? *into : content;
        if (!into) {
            applyClip();
            setFill(color);
        }
        // pixelSize() is -1 for a font set in points, which is then converted: 9 pt at 600 dpi is
        // 9 x 600 / 72 = 75 pixels.
        const double pixels = font.pixelSize() > 0 ? font.pixelSize() : font.pointSizeF() * resolution / 72.0;
        // Text space (y up) to the painter's point, then to the page.
        const QTransform tm = QTransform(1, 0, 0, -1, 0, 0) * QTransform::fromTranslate(p.x(), p.y()) * m * toPage();
        double size = pixels;
        out += "BT\n";
        // Plain text, the usual case, needs a position alone: the scale goes into the font size,
        // so 75 pixels at k = 0.12 are written as size 9. Rotated, mirrored or unevenly scaled
        // text takes the full matrix with the size left in pixels.
        const bool upright = std::abs(tm.m12()) < 1e-9 && std::abs(tm.m21()) < 1e-9 &&
                             std::abs(tm.m11() - tm.m22()) < 1e-9 && tm.m11() > 0;
        if (upright) {
            size = pixels * tm.m11();
            appendNumber(out, tm.dx());
            out += ' ';
            appendNumber(out, tm.dy());
            out += " Td\n";
        } else {
            for (const double v : {tm.m11(), tm.m12(), tm.m21(), tm.m22()}) {
                appendNumber(out, v, 5);
                out += ' ';
            }
            appendNumber(out, tm.dx());
            out += ' ';
            appendNumber(out, tm.dy());
            out += " Tm\n";
        }
        Emitted& e = emitted;
        for (const Run& r : runs) {
            // The font outlasts "ET", so on a page it is named again only when the face or size
            // changes. Into another stream it is named for each run, as nothing is tracked there.
            if (into || r.face != e.face || std::abs(size - e.size) > 1e-6) {
                out += '/' + faces[static_cast<size_t>(r.face)].name + ' ';
                appendNumber(out, size, 3);
                out += " Tf\n";
                if (!into) {
                    e.face = r.face;
                    e.size = size;
                }
            }
            out += '(';
            out += r.glyphs;
            out += ") Tj\n";
        }
        out += "ET\n";
    }

    void image(const QRectF& r, const QImage& source)
    {
        if (source.isNull())
            return;
        applyClip();
        QImage img = source.convertToFormat(QImage::Format_ARGB32);
        QByteArray rgb;
        rgb.reserve(static_cast<qsizetype>(img.width()) * img.height() * 3);
        for (int y = 0; y < img.height(); ++y) {
            const QRgb* line = reinterpret_cast<const QRgb*>(img.constScanLine(y));
            for (int x = 0; x < img.width(); ++x) {
                // Over white: the page is white where an image is transparent.
                const int a = qAlpha(line[x]);
                // Black at alpha 128 gives 255 x 127 / 255 = 127, a middle gray. The file's image
                // then needs no mask.
                for (const int c : {qRed(line[x]), qGreen(line[x]), qBlue(line[x])})
                    rgb += static_cast<char>((c * a + 255 * (255 - a)) / 255);
            }
        }
        // The image is written at once, ahead of its page, so its pixels do not stay in memory
        // until endPage(). Each call writes an object of its own, even for a picture drawn before.
        const int object = reserve();
        writeStream(object,
                    " /Type /XObject /Subtype /Image /Width " + QByteArray::number(img.width()) + " /Height " +
                        QByteArray::number(img.height()) + " /ColorSpace /DeviceRGB /BitsPerComponent 8",
                    rgb);
        const QByteArray name = "I" + QByteArray::number(object);
        xobjects.emplace_back(name, object);
        // PDF draws an image into a unit square with its origin at the bottom left. This maps (0,
        // 0) to the lower left corner of r and (0, 1) to the upper left, then goes on to the page.
        const QTransform unit = QTransform(r.width(), 0, 0, -r.height(), r.x(), r.y() + r.height()) * matrix * toPage();
        // "q" and "Q" confine the matrix set by "cm" to this image; what follows on the page would
        // otherwise be scaled with it.
        content += "q\n";
        for (const double v : {unit.m11(), unit.m12(), unit.m21(), unit.m22(), unit.dx(), unit.dy()}) {
            appendNumber(content, v, 4);
            content += ' ';
        }
        content += "cm\n/" + name + " Do\nQ\n";
    }

    // ---- The file's end ----

    void writeTotals()
    {
        // Runs from finish(), where the count is final, and before the fonts are written: encoding
        // these texts marks their digits as used and may even add a face.
        const int count = static_cast<int>(pages.size());
        for (const Total& t : totals) {
            const TotalBox& b = totalBoxes[static_cast<size_t>(t.box)];
            const PlacedLine line = placeLine(b.font, b.box, b.alignment, pageOfPages(b.prefix, t.page, count));
            // A form starts with the fill colour in force where the page shows it, so black is set
            // here.
            QByteArray form("0 g\n");
            text(b.matrix, line.baseline, b.font, line.shown, Qt::black, &form);
            // The box is the whole page and there is no matrix, so the text's page coordinates
            // hold inside the form too.
            QByteArray dict(" /Type /XObject /Subtype /Form /BBox [0 0 ");
            appendNumber(dict, pageSize.width());
            dict += ' ';
            appendNumber(dict, pageSize.height());
            dict += "] /Resources << /Font " + QByteArray::number(kFonts) + " 0 R >>";
            writeStream(t.object, dict, form);
        }
    }

    void writeFace(Face& f)
    {
        const QRawFont& raw = f.raw;
        const QByteArray head = raw.fontTable("head");
        const bool cff = isCff(raw);
        const QByteArray file = subset(raw, f.used);
        // Glyphs without a font would show nothing, so a failed subset makes finish() return false
        // through ok().
        if (file.isEmpty()) {
            failed = true;
            return;
        }

        const int fontFile = reserve(), descriptor = reserve(), cidFont = reserve(), toUnicode = reserve();
        // /Length1 is the font's size before compression; the compressed one is added by Output as
        // /Length.
        writeStream(fontFile, cff ? QByteArray(" /Subtype /OpenType") : " /Length1 " + QByteArray::number(file.size()),
                    file);
        openType = openType || cff;

        // Subset tag: six capitals from the face's number, as PDF asks of a subset's name.
        QByteArray tag;
        // The number is written in base 26, lowest digit first. Object 5 gives 5 x 7919 + 13 =
        // 39608 and the tag "KPGCAA".
        for (int i = 0, v = f.object * 7919 + 13; i < 6; ++i, v /= 26)
            tag += static_cast<char>('A' + v % 26);
        const QByteArray baseName = tag + '+' + f.postScriptName;
        const QByteArray hhea = raw.fontTable("hhea");
        const double scale = 1000.0 / f.unitsPerEm;
        QByteArray d(" /Type /FontDescriptor /FontName /" + baseName + " /Flags ");
        // 96 is 32 with the italic bit, 64, added.
        d += raw.style() != QFont::StyleNormal ? "96" : "32";
        d += " /FontBBox [";
        // Four signed numbers in font units, brought to thousandths of the em as the descriptor
        // asks.
        for (int i = 0; i < 4; ++i) {
            appendNumber(d, s16(head, 36 + 2 * i) * scale, 0);
            d += i < 3 ? " " : "]";
        }
        d += " /ItalicAngle ";
        appendNumber(d, raw.style() != QFont::StyleNormal ? -12 : 0, 0);
        d += " /Ascent ";
        appendNumber(d, s16(hhea, 4) * scale, 0);
        d += " /Descent ";
        appendNumber(d, s16(hhea, 6) * scale, 0);
        d += " /CapHeight ";
        appendNumber(d, s16(hhea, 4) * scale, 0);
        d += " /StemV ";
        d += raw.weight() >= QFont::DemiBold ? "120" : "80";
        d += (cff ? " /FontFile3 " : " /FontFile2 ") + QByteArray::number(fontFile) + " 0 R";
        writeObject(descriptor, "<<" + d + ">>");

        QByteArray w(" /W [");
        // Neighbouring used glyphs share one bracket: 3, 4 and 7 give "3 [a b ]" and "7 [c ]", the
        // letters standing for widths. The inner loop moves g on, so the outer one has no step.
        // Glyphs left out fall under /DW, which does not matter as they are not drawn.
        for (int g = 0; g < f.glyphCount;) {
            if (!f.used[static_cast<size_t>(g)]) {
                ++g;
                continue;
            }
            w += QByteArray::number(g) + " [";
            for (; g < f.glyphCount && f.used[static_cast<size_t>(g)]; ++g) {
                appendNumber(w, f.width(static_cast<quint16>(g)), 1);
                w += ' ';
            }
            w += "]\n";
        }
        w += ']';
        // Glyph ids are kept by the subset, so a character's code in the content is its glyph in either kind.
        writeObject(cidFont, "<< /Type /Font /Subtype " + QByteArray(cff ? "/CIDFontType0" : "/CIDFontType2") +
                                 " /BaseFont /" + baseName +
                                 " /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >>"
                                 " /FontDescriptor " + QByteArray::number(descriptor) + " 0 R" +
                                 (cff ? "" : " /CIDToGIDMap /Identity") + " /DW 1000" + w + ">>");

        // Codes in the pages are glyph ids, which say nothing about characters. This map lets a
        // viewer search and copy the text.
        QByteArray cmap("/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
                        "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
                        "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n"
                        "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n");
        std::vector<std::pair<int, char32_t>> mapped;
        for (int g = 0; g < f.glyphCount; ++g)
            if (f.unicode[static_cast<size_t>(g)])
                mapped.emplace_back(g, f.unicode[static_cast<size_t>(g)]);
        // A bfchar block may hold 100 entries at most, so 250 glyphs make blocks of 100, 100 and
        // 50.
        for (size_t i = 0; i < mapped.size(); i += 100) {
            const size_t end = std::min(mapped.size(), i + 100);
            cmap += QByteArray::number(static_cast<qulonglong>(end - i)) + " beginbfchar\n";
            for (size_t j = i; j < end; ++j) {
                QByteArray gid, uni;
                add16(gid, static_cast<quint16>(mapped[j].first));
                const char32_t c = mapped[j].second;
                // Through QString, so that a character beyond U+FFFF becomes its surrogate pair:
                // U+1F600 is written <D83DDE00>.
                const QString s = QString::fromUcs4(&c, 1);
                for (const QChar ch : s)
                    add16(uni, ch.unicode());
                cmap += '<' + gid.toHex().toUpper() + "> <" + uni.toHex().toUpper() + ">\n";
            }
            cmap += "endbfchar\n";
        }
        cmap += "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
        writeStream(toUnicode, {}, cmap);

        // Uses the number reserved in faceOf(), the one the shared font dictionary points to.
        writeObject(f.object, "<< /Type /Font /Subtype /Type0 /BaseFont /" + baseName +
                                  " /Encoding /Identity-H /DescendantFonts [" + QByteArray::number(cidFont) +
                                  " 0 R] /ToUnicode " + QByteArray::number(toUnicode) + " 0 R >>");
    }
};

// ---- The paint engine ------------------------------------------------------------------------------

void PdfEngine::updateState(const QPaintEngineState& state)
{
    const DirtyFlags flags = state.state();
    // The matrix comes before the clip because a clip set in the same update is mapped with it
    // below.
    if (flags & DirtyTransform)
        m_d.matrix = state.transform();
    if (flags & DirtyPen)
        m_d.pen = state.pen();
    if (flags & DirtyBrush)
        m_d.brush = state.brush();
    if (flags & (DirtyClipPath | DirtyClipRegion)) {
        QPainterPath path;
        if (flags & DirtyClipPath)
            path = state.clipPath();
        else
            path.addRegion(state.clipRegion());
        const Qt::ClipOperation op = state.clipOperation();
        // A replacing clip forgets the earlier ones, while an intersecting one joins the list;
        // applyClip() then writes them all.
        if (op == Qt::NoClip || op == Qt::ReplaceClip)
            m_d.clips.clear();
        if (op != Qt::NoClip)
            m_d.clips.push_back(m_d.matrix.map(path));
        m_d.clipEnabled = op != Qt::NoClip;
        m_d.clipDirty = true;
    }
    // Switching clipping off keeps the paths, so switching it on again brings the same clip back.
    if (flags & DirtyClipEnabled) {
        m_d.clipEnabled = state.isClipEnabled();
        m_d.clipDirty = true;
    }
}

void PdfEngine::drawLines(const QLineF* lines, int count)
{
    // The clip goes before the pen here and before pen and brush in the other shapes: it may close
    // a "q", which would throw away a colour or width written just before it.
    m_d.applyClip();
    if (!m_d.applyPen())
        return;
    for (int i = 0; i < count; ++i) {
        m_d.appendPoint(m_d.matrix.map(lines[i].p1()));
        m_d.content += " m ";
        m_d.appendPoint(m_d.matrix.map(lines[i].p2()));
        m_d.content += " l S\n";
    }
}

void PdfEngine::drawRects(const QRectF* rects, int count)
{
    m_d.applyClip();
    const bool stroke = m_d.applyPen();
    const bool fill = m_d.applyBrush();
    if (!stroke && !fill)
        return;
    for (int i = 0; i < count; ++i) {
        // "re" takes the lower left corner and a size, which fits only while the sides stay
        // parallel to the page. Otherwise the four corners are mapped one by one and the outline
        // is closed with "h".
        if (!m_d.matrix.isRotating()) {
            const QRectF r = m_d.matrix.mapRect(rects[i]);
            m_d.appendPoint(r.bottomLeft());
            m_d.content += ' ';
            appendNumber(m_d.content, r.width() * m_d.k);
            m_d.content += ' ';
            appendNumber(m_d.content, r.height() * m_d.k);
            m_d.content += " re\n";
        } else {
            QPainterPath p;
            p.addRect(rects[i]);
            m_d.appendPath(p, m_d.matrix);
            m_d.content += "h\n";
        }
        m_d.paint(stroke, fill, false);
    }
}

void PdfEngine::drawPolygon(const QPointF* points, int count, PolygonDrawMode mode)
{
    if (count < 2)
        return;
    m_d.applyClip();
    const bool stroke = m_d.applyPen();
    // A polyline is open: it is neither filled nor closed, even when the painter has a brush.
    const bool fill = mode != PolylineMode && m_d.applyBrush();
    if (!stroke && !fill)
        return;
    for (int i = 0; i < count; ++i) {
        m_d.appendPoint(m_d.matrix.map(points[i]));
        m_d.content += i == 0 ? " m\n" : " l\n";
    }
    if (mode != PolylineMode)
        m_d.content += "h\n";
    m_d.paint(stroke, fill, mode == OddEvenMode);
}

void PdfEngine::drawPath(const QPainterPath& path)
{
    if (path.isEmpty())
        return;
    m_d.applyClip();
    const bool stroke = m_d.applyPen();
    const bool fill = m_d.applyBrush();
    if (!stroke && !fill)
        return;
    m_d.appendPath(path, m_d.matrix);
    m_d.paint(stroke, fill, path.fillRule() == Qt::OddEvenFill);
}

void PdfEngine::drawTextItem(const QPointF& p, const QTextItem& item)
{
    // Qt draws text in the pen's colour; PDF paints glyphs with the fill colour, so text() sets it
    // as fill.
    m_d.text(m_d.matrix, p, item.font(), item.text(), m_d.pen.color());
}

void PdfEngine::drawPixmap(const QRectF& r, const QPixmap& pm, const QRectF& sr)
{
    drawImage(r, pm.toImage(), sr, Qt::AutoColor);
}

void PdfEngine::drawImage(const QRectF& r, const QImage& image, const QRectF& sr, Qt::ImageConversionFlags)
{
    // Rounded outwards to whole pixels, so pixels covered in part are kept. An image used whole is
    // passed on without a copy.
    const QRect source = sr.toAlignedRect();
    m_d.image(r, source == image.rect() ? image : image.copy(source));
}

// ---- The document ----------------------------------------------------------------------------------

PdfDocument::PdfDocument(QIODevice& out, const QSizeF& pageSize, int resolution)
    : d(std::make_unique<Private>(out, pageSize, resolution))
{
}

// Defined here, where Private is a complete type. Without finish() before it the file has no
// cross-reference table, and writes still waiting are dropped.
PdfDocument::~PdfDocument() = default;

bool PdfDocument::canEmbed(const QFont& font)
{
    QFont sized = font;
    sized.setPixelSize(100);
    const QRawFont raw = QRawFont::fromFont(sized);
    if (!raw.isValid() || !hasOutlineTables(raw))
        return false;
    // A style the file lacks would come out plain here where Qt makes it up: the file's own weight and
    // slant (OS/2, else head's macStyle) must be the ones asked for.
    const QByteArray os2 = raw.fontTable("OS/2");
    const quint16 macStyle = u16(raw.fontTable("head"), 44);
    // The weight counts as bold from 600 up. When bold is asked of a family whose only file has
    // weight 400, the two differ and the font is refused. The size checks keep a short table from
    // being read as weight 0 or upright.
    const bool bold = os2.size() >= 6 ? u16(os2, 4) >= 600 : (macStyle & 1) != 0;
    const bool italic = os2.size() >= 64 ? (u16(os2, 62) & 0x201) != 0 : (macStyle & 2) != 0;
    return font.bold() == bold && font.italic() == italic;
}

void PdfDocument::setResolution(int resolution)
{
    // Content already written keeps the old factor, so this belongs before the first drawing. Page
    // totals are laid down in finish(), with the value in force then.
    d->resolution = resolution;
    d->k = 72.0 / resolution;
}

void PdfDocument::setTitle(const QString& title)
{
    d->title = title;
}

void PdfDocument::setCreator(const QString& creator)
{
    d->creator = creator;
}

int PdfDocument::pageCount() const
{
    return static_cast<int>(d->pages.size());
}

QPaintEngine* PdfDocument::paintEngine() const
{
    return &d->engine;
}

int PdfDocument::metric(PaintDeviceMetric metric) const
{
    // A width of 595 points at 1200 dpi is 9917 pixels and 210 mm.
    const double px = d->resolution / 72.0;
    switch (metric) {
    case PdmWidth: return static_cast<int>(std::lround(d->pageSize.width() * px));
    case PdmHeight: return static_cast<int>(std::lround(d->pageSize.height() * px));
    case PdmWidthMM: return static_cast<int>(std::lround(d->pageSize.width() * 25.4 / 72));
    case PdmHeightMM: return static_cast<int>(std::lround(d->pageSize.height() * 25.4 / 72));
    case PdmNumColors: return INT_MAX;
    case PdmDepth: return 32;
    case PdmDpiX:
    case PdmDpiY:
    case PdmPhysicalDpiX:
    case PdmPhysicalDpiY: return d->resolution;
    case PdmDevicePixelRatio: return 1;
    case PdmDevicePixelRatioScaled: return static_cast<int>(devicePixelRatioFScale());
    default: return 0;
    }
}

void PdfDocument::beginPage()
{
    d->content.clear();
    d->xobjects.clear();
    d->resetEmitted();
    d->clipOpen = false;
    // QPainter does not repeat its state for a new page. A clip still in force is marked as
    // changed, so the first drawing writes it into the new content.
    d->clipDirty = d->clipEnabled && !d->clips.empty();
    d->inPage = true;
}

bool PdfDocument::endPage()
{
    // Without an open page this only reports the state, so a second call adds no page.
    if (!d->inPage)
        return d->ok();
    d->inPage = false;
    // Each content stream must close the "q" it opened.
    if (d->clipOpen)
        d->content += "Q\n";
    const int contents = d->reserve();
    d->writeStream(contents, {}, d->content);
    const int page = d->reserve();
    // Parent 2 is the page list, which finish() writes later. All pages share one font dictionary,
    // so a page need not know which faces it used.
    QByteArray o("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 ");
    appendNumber(o, d->pageSize.width());
    o += ' ';
    appendNumber(o, d->pageSize.height());
    o += "] /Contents " + QByteArray::number(contents) + " 0 R /Resources << /Font " +
         QByteArray::number(Private::kFonts) + " 0 R";
    if (!d->xobjects.empty()) {
        o += " /XObject <<";
        for (const auto& [name, object] : d->xobjects)
            o += " /" + name + ' ' + QByteArray::number(object) + " 0 R";
        o += " >>";
    }
    o += " /ProcSet [/PDF /Text /ImageC] >> >>";
    d->writeObject(page, o);
    d->pages.push_back(page);
    d->content = QByteArray(); // handed to the output; the next page starts a new one
    // The writer runs behind, so a device failure during this page may show only in a later call.
    return d->ok();
}

void PdfDocument::drawText(const QTransform& matrix, const QPointF& baseline, const QFont& font, const QString& text,
                           const QColor& color)
{
    // Uses the matrix given, not the painter's; the clip in force still applies.
    d->text(matrix, baseline, font, text, color);
}

void PdfDocument::drawPageTotal(const QTransform& matrix, const QRectF& box, const QFont& font, int alignment,
                                const QString& prefix, int page)
{
    // Pages of one layout repeat the same box, so 5000 pages keep one TotalBox and 5000 small
    // entries. The search is linear and relies on distinct boxes being few.
    int index = -1;
    for (size_t i = 0; i < d->totalBoxes.size() && index < 0; ++i) {
        const TotalBox& b = d->totalBoxes[i];
        if (b.matrix == matrix && b.box == box && b.alignment == alignment && b.prefix == prefix && b.font == font)
            index = static_cast<int>(i);
    }
    if (index < 0) {
        d->totalBoxes.push_back({matrix, box, font, alignment, prefix});
        index = static_cast<int>(d->totalBoxes.size() - 1);
    }
    // The form has no body yet; the page can show it all the same, because only the number goes
    // into its content.
    const int object = d->reserve();
    d->totals.push_back({object, index, page});
    const QByteArray name = "T" + QByteArray::number(object);
    d->xobjects.emplace_back(name, object);
    d->applyClip();
    d->content += '/' + name + " Do\n";
}

bool PdfDocument::finish()
{
    if (d->inPage)
        endPage();
    // Totals before fonts: they use glyphs, and writeFace() embeds only those marked by then.
    d->writeTotals();
    d->totals.clear();
    for (Face& f : d->faces)
        d->writeFace(f);
    QByteArray fonts("<<");
    for (const Face& f : d->faces)
        fonts += " /" + f.name + ' ' + QByteArray::number(f.object) + " 0 R";
    fonts += " >>";
    d->writeObject(Private::kFonts, fonts);
    // The page list and the cross-reference table go out in small pieces: a long report's would take
    // megabytes at once.
    constexpr qsizetype kPiece = 64 * 1024;
    // Sent in pieces between begin() and the "endobj" written by hand below. No other object may
    // be started in between.
    d->beginObject(Private::kPages);
    QByteArray kids("<< /Type /Pages /Count " + QByteArray::number(static_cast<qulonglong>(d->pages.size())) + " /Kids [");
    for (size_t i = 0; i < d->pages.size(); ++i) {
        kids += QByteArray::number(d->pages[i]) + " 0 R";
        kids += (i % 10 == 9) ? '\n' : ' ';
        if (kids.size() > kPiece) {
            d->write(kids);
            kids.clear();
        }
    }
    kids += "] >>\nendobj\n";
    d->write(kids);
    // The header with version 1.4 went out before any font was known. The catalog's /Version
    // overrides it when a CFF face was embedded.
    d->writeObject(Private::kCatalog, d->openType ? "<< /Type /Catalog /Version /1.6 /Pages 2 0 R >>"
                                                  : "<< /Type /Catalog /Pages 2 0 R >>");
    d->writeObject(Private::kInfo, "<< /Title " + pdfText(d->title) + " /Creator " + pdfText(d->creator) +
                                       " /Producer " + pdfText(d->creator) + " >>");
    // The offsets and the position are final only when the writer has caught up. Nothing may be
    // written between this and taking pos(), which is where the table will start.
    d->output.drain();
    const qint64 xref = d->output.pos();
    // Counts entry 0, the head of the free list, along with the objects given out.
    const int size = d->objects + 1;
    QByteArray table("xref\n0 " + QByteArray::number(size) + "\n0000000000 65535 f \n");
    for (int i = 1; i < size; ++i) {
        char line[21];
        // Entries must be exactly 20 bytes: ten digits, five digits, the letter and the two-byte
        // line end. Offset 17 gives "0000000017 00000 n " and a line feed; the 21st byte of the
        // buffer is the terminator, which is not appended.
        std::snprintf(line, sizeof line, "%010lld 00000 n \n", static_cast<long long>(d->output.offset(i)));
        table.append(line, 20);
        if (table.size() > kPiece) {
            // The writer may run while later offsets are read: raw pieces move the position,
            // already saved in xref, but do not touch the offsets.
            d->write(table);
            table.clear();
        }
    }
    table += "trailer\n<< /Size " + QByteArray::number(size) +
             " /Root 1 0 R /Info 4 0 R >>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
    d->write(table);
    // Waits once more, so that a failure in the last bytes is part of the result.
    d->output.drain();
    return d->ok();
}

} // namespace Report
