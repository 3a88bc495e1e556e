/*
 * Turns audio and image files into wavetables and resonator coefficients, and stores them in the
 * model. The direct calls import on the calling thread, and the browser steps are built on them.
 * The start calls do the same work as a background job: the work function gathers failures and the
 * first good result in locals, then returns a closure that logs, reports and stores them. The
 * model's state is thus changed in that closure, not during the import.
 */
#include "model/SampleLoading.h"

#include "engine/filter/ModalBank.h"
#include "engine/wavetable/WavetableImport.h"
#include "foundation/files/FileHelper.h"
#include "foundation/text/ToString.h"
#include "model/TheModel.h"
#include "presets/SampleBrowsers.h"

namespace tessaron
{

namespace
{
/** Steps the browser from the key until an entry loads; every entry is tried at most once, so
        a listing of files that all fail to load ends the walk. */
template <typename Browser, typename MakeKey, typename KeyOf, typename Load>
bool step_until_loaded (Browser& browser, const juce::String& start_key, bool forward, MakeKey make_key, KeyOf key_of, Load load)
{
    // The key names a place in the listing and not a file, so the first file tried is the
    // neighbour of start_key.
    auto key = make_key (start_key);
    // An empty listing still gives one try, because jmax (1, 0) is 1; the path check below then
    // decides on whatever the browser answers.
    for (int tries = juce::jmax (1, browser.entries.size()); tries > 0; --tries)
    {
        const auto entry = forward ? browser.next (key) : browser.previous (key);
        // An entry without an existing file ends the walk at once; it is not stepped over like a
        // file that fails to load.
        if (! is_existing_file (entry.path))
            return false;
        if (load (juce::File (entry.path)))
            return true;
        // Go on from the entry that failed. With A, B, C and a broken B, a forward step from A
        // tries B, takes B as the key and then tries C; keeping A would try B again.
        key = make_key (key_of (entry));
    }
    return false;
}
} // namespace

// The import runs on the calling thread. The state is touched only once a table exists, so a
// failed import leaves the earlier wavetable in place.
bool SampleLoading::load_wavetable_file (TheModel& model, const juce::File& file)
{
    const bool image = is_image_file (file);
    // This true also lets open_wavetable_file go on and list the file's folder, although no table
    // was set.
    if (! is_audio_file (file) && ! image)
        return true;

    const auto import = import_wavetable_file (file);
    if (import.table == nullptr)
    {
        model.log (image ? "wt browser - invalid image: " + file.getFileName()
                         : "wt browser - invalid audio: " + file.getFileName() + " - " + import.result.getErrorMessage());
        if (auto messages = model.state->user_message)
            messages->show_error (import.result.getErrorMessage());
        return false;
    }

    // The stored form and the built table go in together, and both must come from the same import.
    model.set_built_wave_table (import.table->to_var(), import.table);
    if (image)
        model.source_link.set_file (file.getFullPathName());
    return true;
}

// The folder is listed only after the load succeeded, so a bad file leaves the browser where it
// was.
bool SampleLoading::open_wavetable_file (TheModel& model, const juce::File& file)
{
    if (! load_wavetable_file (model, file))
        return false;

    if (model.wavetable_browser != nullptr)
        model.wavetable_browser->open_folder (file.getFullPathName());
    return true;
}

bool SampleLoading::step_wavetable (TheModel& model, bool forward, const juce::String& name)
{
    if (model.wavetable_browser == nullptr)
        return false;

    // Wavetables are walked by entry name. The lambda returns the load's result, which is what
    // makes the walk stop or step on.
    return step_until_loaded (
        *model.wavetable_browser, name, forward, [] (const juce::String& text) { return make_browser_entry (text); },
        [] (const WavetableEntry& entry) { return entry.name; },
        [&model] (const juce::File& f) { return load_wavetable_file (model, f); });
}

bool SampleLoading::load_resonator_file (TheModel& model, const juce::File& file)
{
    if (! is_audio_file (file))
    {
        model.log ("Reso Broswer invalid audio: " + file.getFileName());
        return false;
    }

    const auto banks = ModalBank::train_from_audio (file);
    // An empty refusal is the sign that both banks are there; left and right are dereferenced only
    // after this test.
    if (banks.refusal.isNotEmpty())
    {
        model.log ("Reso Broswer invalid audio: " + file.getFileName() + " - " + banks.refusal);
        return false;
    }

    model.plugin_state->set_modal_coeffs (banks.left->to_var(), banks.right->to_var(), true);
    // step_resonator starts from this name, so it has to follow each successful load or the next
    // step would count from the previous sample.
    if (model.reso_browser != nullptr)
        model.reso_browser->current_name = path_stem (file.getFullPathName());
    return true;
}

bool SampleLoading::open_resonator_file (TheModel& model, const juce::File& file)
{
    if (! load_resonator_file (model, file))
        return false;

    if (model.reso_browser != nullptr)
        model.reso_browser->open_folder (file.getFullPathName());
    return true;
}

// No name is passed in: the walk starts at the browser's current_name, which load_resonator_file
// moves on when it succeeds. Repeated calls therefore advance through the listing.
bool SampleLoading::step_resonator (TheModel& model, bool forward)
{
    if (model.reso_browser == nullptr)
        return false;

    return step_until_loaded (
        *model.reso_browser, model.reso_browser->current_name, forward,
        [] (const juce::String& stem) { return make_reso_entry (stem); }, [] (const BrowserEntry& entry) { return entry.stem; },
        [&model] (const juce::File& f) { return load_resonator_file (model, f); });
}

//==============================================================================
namespace
{
// A file that did not load, carried from the job to its answer, where it is logged and reported.
struct Failure
{
    juce::File file;
    // Empty for a file that was refused before training because it is not audio.
    juce::String reason;
};

// Tells the caller the job has ended, once the answer has done everything else.
struct FinishReport
{
    // Held by reference, so the function must outlive this object. In the answers below it is the
    // closure's own captured copy.
    const std::function<void()>& report;
    ~FinishReport()
    {
        if (report != nullptr)
            report();
    }
};

// True means the caller must give up; the user has then been told which job is running.
bool refuse_while_busy (TheModel& model)
{
    if (! model.jobs.is_running())
        return false;
    if (auto messages = model.state->user_message)
        messages->show_error (SampleLoading::busy_text (model.jobs.get_name()));
    return true;
}

// The fraction of a walk over `count` files, `index` of them done and the current one at `done`.
BackgroundJob::KeepGoing part_of (const BackgroundJob::KeepGoing& keep_going, int index, int count)
{
    // The second of four files (index 1) at 0.5 gives (1 + 0.5) / 4 = 0.375 for the whole walk.
    // keep_going is captured by reference, so the result may be used only while the job's work
    // function runs.
    return [&keep_going, index, count] (double done) { return keep_going ((index + done) / (double) count); };
}
} // namespace

juce::String SampleLoading::busy_text (const juce::String& job_name)
{
    return "Still busy with " + job_name + " - try again when it is done";
}

bool SampleLoading::start_wavetable_load (TheModel& model, const juce::Array<juce::File>& files, FailureReport on_failure,
                                          LoadReport on_loaded, std::function<void()> on_finished)
{
    // The empty test also guards getFirst below, which names the job after the first file.
    if (files.isEmpty() || refuse_while_busy (model))
        return false;

    // The work function only passes this pointer on; it is dereferenced in the answer.
    auto* owner = &model;
    return model.jobs.start ("loading " + files.getFirst().getFileName(),
                             [owner, files, on_failure, on_loaded, on_finished] (const BackgroundJob::KeepGoing& keep_going) {
        std::vector<Failure> failures;
        juce::File loaded;
        juce::var table;
        std::shared_ptr<TessaronWaveTable> built;
        bool image = false;

        for (int i = 0; i < files.size(); ++i)
        {
            const auto& file = files.getReference (i);
            // Set anew for each file. The loop ends as soon as one loads, so the answer sees the
            // value that belongs to the loaded file.
            image = is_image_file (file);
            if (! image && ! is_audio_file (file))
                break;

            const auto import = import_wavetable_file (file, part_of (keep_going, i, files.size()));
            // Asked before the result is looked at, so that an import stopped midway is not
            // recorded as a bad file. The empty function means there is no answer to run.
            if (! keep_going (1.0 * (i + 1) / files.size()))
                return std::function<void()>();
            if (import.table == nullptr)
            {
                failures.push_back ({ file, import.result.getErrorMessage() });
                continue;
            }
            // The stored form of a large table is itself megabytes: it is made here, not on the
            // message thread. The imported table is the one that form reads back as.
            table = import.table->to_var();
            built = import.table;
            loaded = file;
            break;
        }

        // Everything is captured by value, because the locals of the work function are gone by the
        // time the answer runs.
        return std::function<void()> ([owner, failures, loaded, table, built, image, on_failure, on_loaded, on_finished] {
            // Declared first and so destroyed last: the end is reported after on_loaded, and also
            // on the early return when nothing loaded.
            const FinishReport finish { on_finished };
            auto& model = *owner;
            for (const auto& failure : failures)
            {
                model.log ((is_image_file (failure.file) ? "wt browser - invalid image: " : "wt browser - invalid audio: ")
                           + failure.file.getFileName() + " - " + failure.reason);
                if (on_failure != nullptr)
                    on_failure (failure.file, failure.reason);
            }
            // A default File means that no file loaded; the failures above have been reported by
            // then.
            if (loaded == juce::File())
                return;

            model.set_built_wave_table (table, built);
            if (image)
                model.source_link.set_file (loaded.getFullPathName());
            if (on_loaded != nullptr)
                on_loaded (loaded);
        });
    });
}

// Follows the same course as start_wavetable_load, with both channels trained in the job and
// stored by one call in the answer.
bool SampleLoading::start_resonator_load (TheModel& model, const juce::Array<juce::File>& files, FailureReport on_failure,
                                          LoadReport on_loaded, std::function<void()> on_finished)
{
    if (files.isEmpty() || refuse_while_busy (model))
        return false;

    auto* owner = &model;
    return model.jobs.start ("training " + files.getFirst().getFileName(),
                             [owner, files, on_failure, on_loaded, on_finished] (const BackgroundJob::KeepGoing& keep_going) {
        std::vector<Failure> failures;
        juce::File loaded;
        juce::var left, right;

        for (int i = 0; i < files.size(); ++i)
        {
            const auto& file = files.getReference (i);
            if (! is_audio_file (file))
            {
                // A file that is not audio counts as failed with an empty reason, and the walk
                // goes on to the next one.
                failures.push_back ({ file, {} });
                continue;
            }

            const auto banks = ModalBank::train_from_audio (file, part_of (keep_going, i, files.size()));
            // As for wavetables, a stopped training must not be mistaken for a refusal, so this
            // comes before the refusal test.
            if (! keep_going (1.0 * (i + 1) / files.size()))
                return std::function<void()>();
            if (banks.refusal.isNotEmpty())
            {
                failures.push_back ({ file, banks.refusal });
                continue;
            }
            left = banks.left->to_var();
            right = banks.right->to_var();
            loaded = file;
            break;
        }

        return std::function<void()> ([owner, failures, loaded, left, right, on_failure, on_loaded, on_finished] {
            const FinishReport finish { on_finished };
            auto& model = *owner;
            for (const auto& failure : failures)
            {
                model.log ("Reso Broswer invalid audio: " + failure.file.getFileName()
                           + (failure.reason.isNotEmpty() ? " - " + failure.reason : juce::String()));
                if (on_failure != nullptr)
                    on_failure (failure.file, failure.reason);
            }
            if (loaded == juce::File())
                return;

            model.plugin_state->set_modal_coeffs (left, right, true);
            // Keeps the browser's place in step with the sample, as load_resonator_file does, so
            // that stepping continues from here.
            if (model.reso_browser != nullptr)
                model.reso_browser->current_name = path_stem (loaded.getFullPathName());
            if (on_loaded != nullptr)
                on_loaded (loaded);
        });
    });
}

} // namespace tessaron
