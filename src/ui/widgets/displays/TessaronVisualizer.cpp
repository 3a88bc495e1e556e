/*
 * Turns a wavetable into stacked level pictures on worker threads, shares finished ones across the
 * process by content, and draws them with the voice trails, either in OpenGL or through two
 * software child views. A new table raises picture_generation and queues a build; the result is
 * stored under the lock with table_dirty set, and render_gl uploads it to a texture. Colours,
 * sprite values, size and visibility reach the GL thread as atomics. The software views stay
 * children until a GL frame has drawn the visualizer, and release_gl brings them back. Both
 * changes to the component tree are posted to the message thread.
 */
#include "ui/widgets/displays/TessaronVisualizer.h"
#include "params/ParamIds.h"

#include "engine/wavetable/TessaronWaveTable.h"
#include "foundation/app/TheLog.h"
#include "modulation/ScanVisuData.h"
#include "params/PluginParam.h"
#include "ui/widgets/displays/VisualizerSupport.h"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <tuple>

namespace tessaron
{

using namespace juce::gl;

// table_view is handed the address of tint_names, so tint_names must stay declared before it in
// the class: members are built in that order and destroyed in reverse.
TessaronVisualizer::TessaronVisualizer (PluginUi* editor_ui)
    : OGL_Child (editor_ui),
      vibe_amt (find_editor_param (editor_ui, param_ids::vibe_amt)),
      vibe_mode (find_editor_param (editor_ui, param_ids::vibe_mode)),
      vibe_on (find_editor_param (editor_ui, param_ids::vibe_on)),
      wt_contrast (find_editor_param (editor_ui, param_ids::wt_contrast)),
      wt_blur (find_editor_param (editor_ui, param_ids::wt_blur)),
      table_view (editor_ui, &tint_names),
      scan_display (editor_ui)
{
    scan_colour.resolve();
    silent_colour.resolve();
    tint_colour.resolve();

    // The parameters are registered by address and are plain floats, so the GL thread must not
    // read them; update_gl_values copies them into the gl_ atomics.
    add_float_param ("thickness", &thickness);
    add_float_param ("shape", &shape);
    add_float_param ("bloom", &bloom);
    add_string_param ("tint_clr", &tint_colour.name);

    // The software views ask this visualizer, not the editor's master layout by name: they
    // draw until a GL frame has drawn the visualizer.
    table_view.gl_active = [this] { return gl_draws_this(); };
    scan_display.gl_active = [this] { return gl_draws_this(); };

    // Fills the atomics before the first tick, so that a GL frame arriving early finds resolved
    // colours and the real visibility.
    update_gl_values();
    update_shown();
    // The tick is needed because visibilityChanged reports only this component's own flag: hiding
    // a parent is noticed when update_shown next walks up the tree.
    startTimer (50);
}

TessaronVisualizer::~TessaronVisualizer()
{
    // The order matters: raising the generation makes a build under way give up at its next row,
    // so the wait that follows is short. The wait itself is needed because the queued jobs use
    // this object's lock, picture and generation.
    stopTimer();
    ++picture_generation;
    builder.clear_and_wait();
    // The GL thread must not reach members that go with this class.
    leave_layout();
}

//==============================================================================
namespace
{
std::atomic<int> pictures_built { 0 };

/** The threads one picture is built on: half the cores, at most four. */
int picture_workers (int rows)
{
    // hardware_concurrency may return 0 when the count is unknown; the clamp then gives one
    // thread. 2 cores give 1, 6 give 3, 16 give 4. The upper bound is kept at 1 or more because
    // clamp needs its low bound not above its high one.
    const int cores = (int) std::thread::hardware_concurrency();
    return std::clamp (std::min (cores / 2, 4), 1, std::max (1, rows));
}

/** What a picture is made from: the level-0 frames (the other levels follow from them), the
        sizes, and the picture's size. */
struct PictureKey
{
    uint64_t hash = 0;
    int frame_length = 0, frames = 0, levels = 0, size = 0;

    bool operator<(const PictureKey& other) const
    {
        // Orders the keys for the map and the set below. Any new field that changes the pixels
        // must be added here too, or two different pictures would count as the same one.
        return std::tie (hash, frame_length, frames, levels, size)
             < std::tie (other.hash, other.frame_length, other.frames, other.levels, other.size);
    }
};

PictureKey key_of (const TessaronWaveTable& table, int size)
{
    PictureKey key { 14695981039346656037ull, table.get_frame_length(), table.get_frames(), table.get_levels(), size };
    const auto& samples = table.get_stored_samples();
    // Only the level-0 frames are hashed, and never past the end of the stored samples should the
    // table's sizes promise more than it holds.
    const size_t count = (size_t) std::min (samples.size(), std::max (0, key.frame_length * key.frames));
    const auto* data = samples.begin();
    for (size_t i = 0; i < count; ++i)
    {
        uint32_t bits;
        // The bit pattern is hashed, not the value, so 0.0 and -0.0 give different keys. memcpy is
        // the well-defined way to read a float's bits.
        std::memcpy (&bits, data + i, sizeof bits);
        key.hash = (key.hash ^ bits) * 1099511628211ull;
    }
    return key;
}

/** The process's pictures by content: held by the views that show them, the newest also here. */
struct PictureStore
{
    // Guards every other member. A key stands in building from the moment a thread claims the
    // picture until its build ends, and done is signalled at that end.
    std::mutex mutex;
    std::condition_variable done;
    std::map<PictureKey, std::weak_ptr<const TessaronVisualizer::Picture>> made;
    std::set<PictureKey> building;
    std::shared_ptr<const TessaronVisualizer::Picture> newest;
};

PictureStore& picture_store()
{
    // Made on first use, which the language keeps to a single thread even when several views ask
    // at once.
    static PictureStore store;
    return store;
}
} // namespace

int TessaronVisualizer::picture_builds() noexcept
{
    return pictures_built.load();
}

std::shared_ptr<TessaronVisualizer::Picture> TessaronVisualizer::build_picture (const TessaronWaveTable& table, int size,
                                                                                const std::atomic<int>* generation, int wanted)
{
    const int levels = juce::jmax (0, table.get_levels());
    // A size of 1 would divide by zero below, where positions and phases are spread over size - 1
    // steps.
    if (table.is_empty() || levels < 1 || size < 2)
        return {};

    auto made = std::make_shared<Picture>();
    made->level_width = size;
    made->level_height = size;
    made->levels = levels;
    // Sized once before the threads start, so no later growth moves the memory they write to. One
    // level at size 1024 takes 3 * 1024 * 1024 = 3,145,728 bytes.
    made->pixels.resize ((size_t) levels * 3u * (size_t) size * (size_t) size);

    // Every row of every level stands alone: the rows are split over a few threads.
    const int rows = levels * size;
    const int workers = picture_workers (rows);
    std::atomic<bool> cancelled { false };

    // Takes the rows from first up to, but not including, end. Each call has its own scratch
    // arrays and writes only its own rows, so the shared pixels need no lock.
    const auto build_rows = [&] (int first, int end) {
        std::vector<float> phase ((size_t) size), position ((size_t) size), level ((size_t) size), out ((size_t) size);
        for (int j = 0; j < size; ++j)
            position[(size_t) j] = (float) j / (float) (size - 1);

        // No level is -1, so the first row always fills the level array; later rows refill it only
        // on crossing into another level.
        int filled_level = -1;
        for (int r = first; r < end; ++r)
        {
            // Relaxed order is enough, since the flag only cuts work short; the result is judged
            // after the joins.
            if (cancelled.load (std::memory_order_relaxed))
                return;
            // Checked once per row, which bounds how long an outdated build goes on. The thread
            // that notices sets the flag for the others.
            if (generation != nullptr && generation->load() != wanted)
            {
                cancelled = true;
                return;
            }

            // Rows count through all levels in one run. At size 1024, row 2500 is row 452 of level
            // 2, with phase 1 - 452 / 1023, about 0.56.
            const int d = r / size, i = r % size;
            if (d != filled_level)
            {
                std::fill (level.begin(), level.end(), (float) d);
                filled_level = d;
            }

            std::fill (phase.begin(), phase.end(), 1.0f - (float) i / (float) (size - 1));
            table.get_samples_at (phase.data(), position.data(), level.data(), out.data(), size);

            auto* p = made->pixels.data() + (size_t) r * (size_t) size * 3u;
            for (int j = 0; j < size; ++j)
            {
                // Maps -1 to 0, 0 to 127 and 1 to 255; samples outside that range are held at 0 or
                // 255 by the next line.
                const float g = std::trunc ((out[(size_t) j] + 1.0f) * 127.5f);
                const auto v = (uint8_t) (g >= 0.0f ? std::min (g, 255.0f) : 0.0f); // NaN gives 0
                p[0] = p[1] = p[2] = v;
                p += 3;
            }
        }
    };

    std::vector<std::thread> helpers;
    // Each share starts where the one before ended, so uneven divisions leave no gap: 10 rows on 4
    // threads give 0-2, 2-5, 5-7 and 7-10, the ends excluded.
    for (int w = 1; w < workers; ++w)
        helpers.emplace_back (build_rows, rows * w / workers, rows * (w + 1) / workers);
    // The calling thread works through the first share itself, so one helper fewer than the worker
    // count is started.
    build_rows (0, rows / workers);
    for (auto& helper : helpers)
        helper.join();

    // Read only after every helper has joined. A cancelled build has rows that were never written,
    // so it is dropped whole and not counted.
    if (cancelled.load())
        return {};

    pictures_built.fetch_add (1);
    return made;
}

std::shared_ptr<const TessaronVisualizer::Picture>
TessaronVisualizer::shared_picture (const TessaronWaveTable& table, int size, const std::atomic<int>* generation, int wanted)
{
    if (table.is_empty() || table.get_levels() < 1 || size < 2)
        return {};

    // Hashed before the mutex is taken: reading all the samples under it would hold up every other
    // view asking for a picture.
    const auto key = key_of (table, size);
    const auto moved_on = [&] { return generation != nullptr && generation->load() != wanted; };
    auto& store = picture_store();

    {
        std::unique_lock<std::mutex> held (store.mutex);
        for (;;)
        {
            // Looking up an unknown key leaves an empty entry behind, which counts as expired and
            // goes in the sweep after a successful build. The lookup comes before the generation
            // check, so a finished picture is returned even to a caller that has moved on.
            if (auto found = store.made[key].lock())
            {
                store.newest = found;
                return found;
            }
            if (moved_on())
                return {};
            // With nobody building this key, the loop ends with the mutex still held, so two
            // threads cannot both claim it. Otherwise the wait wakes at least every 50 ms, because
            // a change of generation does not signal the condition.
            if (store.building.count (key) == 0)
                break;
            // Another view makes this very picture: wait for it (or for its cancellation).
            store.done.wait_for (held, std::chrono::milliseconds (50));
        }
        store.building.insert (key);
    }

    // Built without the mutex, so other pictures can be looked up or built meanwhile.
    std::shared_ptr<const Picture> built = build_picture (table, size, generation, wanted);

    std::lock_guard<std::mutex> held (store.mutex);
    // The claim is dropped after a cancelled build too. A waiting thread then finds neither
    // picture nor claim and builds it itself; a claim left behind would keep it waiting.
    store.building.erase (key);
    if (built != nullptr)
    {
        store.made[key] = built;
        store.newest = built;
        for (auto it = store.made.begin(); it != store.made.end();)
            it = it->second.expired() ? store.made.erase (it) : std::next (it);
    }
    // All waiters are woken because they share one condition whatever key they wait for; each
    // checks its own key again.
    store.done.notify_all();
    return built;
}

std::shared_ptr<const TessaronVisualizer::Picture> TessaronVisualizer::current_picture() const
{
    // Only the pointer is copied under the lock. The caller's reference keeps the picture alive
    // after a newer one has replaced it.
    const juce::ScopedLock sl (lock);
    return picture;
}

bool TessaronVisualizer::wait_for_picture (int timeout_ms)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeout_ms;
    // Polls until the queue is empty. That also happens when a build was cancelled or gave
    // nothing, so true does not promise a picture.
    while (builder.pending() > 0)
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;
        juce::Thread::sleep (1);
    }
    return true;
}

void TessaronVisualizer::set_wavetable (std::shared_ptr<TessaronWaveTable> table)
{
    table_view.set_wavetable (table);
    wavetable = table;
    has_wavetable = table != nullptr;
    table_to_show = table != nullptr && ! table->is_empty() && table->get_levels() >= 1;

    if (table == nullptr || table->is_empty() || table->get_levels() < 1)
        return; // the picture in use stays

    // Outdates every earlier job, whether running or still queued, since each carries the number
    // it was queued with.
    const int wanted = ++picture_generation;
    // The job captures this reference, so the table outlives its build even if another table is
    // set meanwhile.
    std::shared_ptr<const TessaronWaveTable> held = table;

    builder.add ([this, held, wanted] {
        auto made = shared_picture (*held, picture_size, &picture_generation, wanted);
        if (made == nullptr)
            return;

        // The generation is checked again because shared_picture may return a finished picture
        // after a newer table was set. render_gl holds the same lock, so it sees the new picture,
        // its level count and the dirty flag together.
        const juce::ScopedLock sl (lock);
        if (picture_generation.load() != wanted)
            return;
        picture = std::move (made);
        table_levels = picture->levels;
        table_dirty.exchange (true);
    });
}

void TessaronVisualizer::set_source (std::shared_ptr<ScanVisuData> data)
{
    scan_display.set_source (data);
    // Stored atomically because the GL thread loads it through get_source, and before source_dirty
    // is raised, so the rebuild that flag causes finds the new data.
    std::atomic_store (&source, std::move (data));
    source_dirty = true;
    table_dirty = true;
}

//==============================================================================
void TessaronVisualizer::resized()
{
    // Copied for the GL thread, which sizes the trail's target from these and not from the
    // component.
    bounds_width = getWidth();
    bounds_height = getHeight();
    table_view.setBounds (getLocalBounds());
    scan_display.setBounds (getLocalBounds());
}

void TessaronVisualizer::show_software_views()
{
    // The scan display comes second and is brought to the front last, so its dots lie over the
    // table's picture.
    for (juce::Component* view : { (juce::Component*) &table_view, (juce::Component*) &scan_display })
    {
        if (view->getParentComponent() == this)
            continue;
        view->setVisible (true);
        addAndMakeVisible (view);
        view->toFront (false);
        view->setBounds (getLocalBounds());
    }
}

bool TessaronVisualizer::gl_draws_this() const
{
    return layout != nullptr && layout->is_gl_active() && gl_drawn.load();
}

void TessaronVisualizer::parentHierarchyChanged()
{
    OGL_Child::parentHierarchyChanged();
    update_shown();

    // Without an OpenGL master layout above nothing would draw the GL form; with one, the frames
    // painted in software before its context's first frame show the software views.
    if (getParentComponent() != nullptr && ! gl_draws_this())
        show_software_views();
}

void TessaronVisualizer::visibilityChanged()
{
    update_shown();
}

void TessaronVisualizer::update_shown()
{
    bool visible = isVisible();
    // Stops at the first hidden parent; a single one is enough to make render_gl skip its drawing.
    for (auto* p = getParentComponent(); visible && p != nullptr; p = p->getParentComponent())
        visible = p->isVisible();
    shown = visible;
}

void TessaronVisualizer::on_colours_changed()
{
    update_gl_values();
}

void TessaronVisualizer::timerCallback()
{
    update_shown();
    update_gl_values();
}

void TessaronVisualizer::update_gl_values()
{
    scan_colour.resolve();
    scan_argb = scan_colour.get();
    silent_colour.resolve();
    silent_argb = silent_colour.get();
    gl_thickness = thickness;
    gl_shape = shape;
    gl_bloom = bloom;
    // The software trail has the OpenGL one's sprite and glow.
    scan_display.set_look (thickness, shape, bloom);

    if (vibe_is_on (vibe_on))
    {
        tint_colour.name = vibe_tint_name (vibe_mode, tint_names);
        tint_colour.resolve();
        tint_argb = tint_colour.get();
    }
    else
    {
        // Opaque white, in place of a named tint, while vibe is off.
        tint_argb = 0xffffffffu;
    }
}

void TessaronVisualizer::on_params_changed()
{
    update_gl_values();
}

void TessaronVisualizer::on_gl_state_changed()
{
    if (! gl_draws_this())
        show_software_views();
}

//==============================================================================
int TessaronVisualizer::rows_per_level_within (int max_texture_size, int levels, int level_height)
{
    // The product is taken in 64 bits so it cannot overflow. 16 levels of 1024 rows need 16384;
    // with a limit of 8192 each level gets 8192 / 16 = 512. An unknown limit, 0 or less, leaves
    // the height as it is.
    if (levels < 1 || max_texture_size <= 0 || (juce::int64) levels * level_height <= max_texture_size)
        return level_height;
    return juce::jmax (1, max_texture_size / levels);
}

void TessaronVisualizer::init_gl (juce::OpenGLContext& gl_context)
{
    // The software views stay until a frame of this context has drawn the visualizer: making
    // the context and its objects takes far longer than a software frame, which shows them.
    gl_drawn = false;
    context = &gl_context;

    // The trail's target has a fixed width and takes the display's proportions: 600 x 300 gives
    // 1080 x 540. The height is kept at 1 or more for a display without height.
    const int w = bounds_width.load(), h = bounds_height.load();
    // Before the first layout pass the target is square.
    const int target_h = w > 0 ? (int) ((float) h / (float) w * (float) scan_target_width) : scan_target_width;
    scan_lines = std::make_shared<ScanLines> (gl_context, get_source(), scan_target_width, juce::jmax (1, target_h));
    source_dirty = false;
    quad = std::make_shared<QuadRenderer>();
    blend_shader = std::make_shared<BlendShader> (gl_context);
}

void TessaronVisualizer::on_gl_frame_drawn()
{
    // Called for every frame that counts as drawn, but exchange lets only the first one after
    // init_gl or release_gl post the message.
    if (gl_drawn.exchange (true))
        return;

    juce::Component::SafePointer<TessaronVisualizer> self (this);
    juce::MessageManager::callAsync ([self] {
        // A context that closed meanwhile has brought them back.
        if (self == nullptr || ! self->gl_drawn.load())
            return;
        // Removing a child does not delete it: both views are members and can be added again.
        self->removeChildComponent (&self->table_view);
        self->removeChildComponent (&self->scan_display);
        log_static ("CPU Table and Scanlines removed");
    });
}

void TessaronVisualizer::release_gl()
{
    // Cleared first, so gl_draws_this is already false while the objects go and the software views
    // may draw again.
    gl_drawn = false;
    scan_lines.reset();
    quad.reset();
    blend_shader.reset();
    table_renderer.reset();
    // The picture itself is kept, so the next context uploads it again without a new build.
    table_dirty = true;

    // The message may run after the visualizer is gone, so it holds safe pointers that turn null
    // instead of a bare this.
    juce::Component::SafePointer<TessaronVisualizer> self (this);
    juce::Component::SafePointer<juce::Component> view (&table_view), display (&scan_display);
    juce::MessageManager::callAsync ([self, view, display] {
        if (self == nullptr)
            return;
        bool added = false;
        for (auto* c : { view.getComponent(), display.getComponent() })
        {
            if (c == nullptr || c->getParentComponent() == self.getComponent())
                continue;
            c->setVisible (true);
            self->addAndMakeVisible (c);
            c->toFront (false);
            c->setBounds (self->getLocalBounds());
            added = true;
        }
        if (added)
            log_static ("CPU Table and Scanlines added");
    });
}

void TessaronVisualizer::render_gl()
{
    // Held for the whole frame: the picture cannot be swapped while its pixels are being uploaded.
    const juce::ScopedLock sl (lock);

    // A hidden frame is only cleared to black. It does not count as drawing the visualizer, so it
    // never sends the software views away.
    if (! shown.load())
    {
        glClearColor (0.0f, 0.0f, 0.0f, 1.0f);
        glClear (GL_COLOR_BUFFER_BIT);
        if (after_frame)
            after_frame();
        return;
    }

    if (context == nullptr)
        return;

    // The flag is taken down before the source is read: a source set in between raises it again
    // and is picked up by the next frame.
    if (source_dirty.exchange (false))
    {
        const int w = bounds_width.load(), h = bounds_height.load();
        const int target_h = w > 0 ? (int) ((float) h / (float) w * (float) scan_target_width) : scan_target_width;
        scan_lines = std::make_shared<ScanLines> (*context, get_source(), scan_target_width, juce::jmax (1, target_h));
    }

    // The context's first frame takes the table too: the window shows the software frame until
    // this one, so a frame without the table would flash black where it belongs.
    if (table_dirty.load() && picture != nullptr && ! picture->pixels.empty())
    {
        // The height comes from the store itself, never from a separate count.
        const int width = juce::jmax (1, picture->level_width);
        const int levels = juce::jmax (1, picture->levels);
        const int stored_rows = (int) (picture->pixels.size() / (3u * (size_t) width));
        const int level_height = stored_rows / levels;

        GLint max_size = max_texture_size_override;
        if (max_size <= 0)
            glGetIntegerv (GL_MAX_TEXTURE_SIZE, &max_size);

        const int rows = rows_per_level_within (max_size, levels, level_height);
        uploaded_rows_per_level = rows;

        if (rows == level_height)
        {
            table_renderer = std::make_shared<Table> (*context, picture->pixels.data(), width, rows * levels, levels);
        }
        else
        {
            // Too tall for the driver: fewer rows per level, picked evenly.
            std::vector<uint8_t> reduced ((size_t) levels * (size_t) rows * (size_t) width * 3u);
            for (int d = 0; d < levels; ++d)
                for (int r = 0; r < rows; ++r)
                {
                    // Spreads the picks so that the first and last row of each level are kept:
                    // reducing 1024 rows to 512, row 0 comes from 0, row 1 from 2 and row 511 from
                    // 1023. A single row takes row 0, which avoids dividing by zero.
                    const int from = rows > 1 ? (int) std::lround ((double) r * (level_height - 1) / (rows - 1)) : 0;
                    std::copy_n (picture->pixels.data() + ((size_t) (d * level_height + from) * (size_t) width * 3u),
                                 (size_t) width * 3u, reduced.data() + ((size_t) (d * rows + r) * (size_t) width * 3u));
                }
            log_static ("[GL] TABLE TEXTURE REDUCED TO " + juce::String (rows) + " ROWS PER LEVEL");
            table_renderer = std::make_shared<Table> (*context, reduced.data(), width, rows * levels, levels);
        }

        table_dirty = false;
    }

    GLuint texture_a = 0;
    if (table_renderer != nullptr)
    {
        const float top = (float) (table_renderer->levels - 1);
        float blur = modulated_value (wt_blur);
        // Written as a negated comparison so that NaN also becomes 0. The upper end is the last
        // level: with 8 levels, blur stays within 0 to 7.
        blur = ! (blur > 0.0f) ? 0.0f : juce::jmin (blur, top);
        if (! has_wavetable.load() || table_levels.load() < 1)
            blur = 0.0f; // an empty pointer keeps the old picture, unblurred

        const float contrast = modulated_value (wt_contrast);
        const float vibe = modulated_value (vibe_amt);
        texture_a = table_renderer->render (tint_argb.load(), vibe, contrast, blur);

        // Logged only when rendering starts to fail, not on every failing frame; a good frame
        // resets the flag. The trail below does the same.
        if (texture_a == 0 && ! table_failed)
        {
            log_static_error ("TABLE RENDER TEXTURE INVALID");
            ++table_invalid_logs;
        }
        table_failed = texture_a == 0;
    }

    GLuint texture_b = 0;
    if (scan_lines != nullptr)
    {
        texture_b = scan_lines->render (scan_argb.load(), silent_argb.load(), gl_thickness.load(), gl_shape.load(),
                                        gl_bloom.load());
        if (texture_b == 0 && ! trajectory_failed)
        {
            log_static_error ("TRAJECTORY TEXTURE INVALID");
            ++trajectory_invalid_logs;
        }
        trajectory_failed = texture_b == 0;
    }

    last_table_texture = texture_a;
    last_scan_texture = texture_b;

    // The blend needs both textures, so if either is missing nothing is composed, and the frame is
    // cleared only when there is no table to show.
    const bool composed = texture_a != 0 && texture_b != 0 && blend_shader != nullptr && blend_shader->program != nullptr
                       && quad != nullptr;
    const bool no_table = ! table_to_show.load();
    if (! composed && no_table)
    {
        // No table to show: black, as the software view shows it, not whatever the frame held.
        glBindFramebuffer (GL_FRAMEBUFFER, 0);
        glClearColor (0.0f, 0.0f, 0.0f, 1.0f);
        glClear (GL_COLOR_BUFFER_BIT);
    }

    if (composed)
    {
        // Bound explicitly, so the result does not depend on which framebuffer the two render
        // calls left bound.
        glBindFramebuffer (GL_FRAMEBUFFER, 0);
        apply_viewport (*this);
        glClearColor (0.0f, 0.0f, 0.0f, 1.0f);
        glClear (GL_COLOR_BUFFER_BIT);
        glEnable (GL_BLEND);
        glBlendFunc (GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);

        blend_shader->use();
        glActiveTexture (GL_TEXTURE0);
        glBindTexture (GL_TEXTURE_2D, texture_a);
        glActiveTexture (GL_TEXTURE1);
        glBindTexture (GL_TEXTURE_2D, texture_b);
        const auto id = blend_shader->program->getProgramID();
        // The sampler values are texture unit numbers and must match the units bound above: 0 for
        // the table, 1 for the trails.
        glUniform1i (glGetUniformLocation (id, "texture_a"), 0);
        glUniform1i (glGetUniformLocation (id, "texture_b"), 1);
        quad->draw();
        // Unbinds both units and ends with unit 0 active, which is OpenGL's default.
        glActiveTexture (GL_TEXTURE1);
        glBindTexture (GL_TEXTURE_2D, 0);
        glActiveTexture (GL_TEXTURE0);
        glBindTexture (GL_TEXTURE_2D, 0);
    }

    // A frame with the table, or with none to show, draws what the software views showed; until
    // the table's picture is made they go on showing theirs.
    if (composed || no_table)
        on_gl_frame_drawn();

    // Runs with the lock still held. The lock is re-entrant, so the callback may call
    // current_picture, but it must not wait for a thread that needs the lock.
    if (after_frame)
        after_frame();
}

} // namespace tessaron
