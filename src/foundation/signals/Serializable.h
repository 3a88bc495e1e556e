#pragma once

#include "foundation/text/ArrayHelper.h"

#include <juce_core/juce_core.h>

#include <memory>

namespace tessaron
{

class VarArchive;

/** A record stored inside the state as one array var: its format identifier, then its fields in
    the order its serialize visits them. The same serialize writes and reads. */
class Serializable
{
public:
    explicit Serializable (const juce::String& text_format_id)
        : format_id (text_format_id)
    {
    }
    explicit Serializable (int integer_format_id)
        : int_format_id (integer_format_id)
    {
    }

    virtual void serialize (VarArchive& archive) = 0;
    virtual ~Serializable() = default;

    juce::var to_var();
    /** Reads whatever it is given; test the format first when the data may be of another kind.
        A var that is not an array reads as a record of empty fields. */
    void from_var (const juce::var& stored);
    bool has_var_valid_format (const juce::var& stored) const;

    juce::String format_id;
    int int_format_id = -1;

protected:
    Serializable (const Serializable&) = default;
    Serializable& operator= (const Serializable&) = default;
};

/** Writes fields to, or reads them from, the array var of a record. */
class VarArchive
{
public:
    VarArchive (const juce::String& text_format_id, int integer_format_id);
    explicit VarArchive (int integer_format_id);

    void start_reading (const juce::var& stored);

    bool is_writing() const { return mode == 0; }

    juce::var get_data() const { return data; }

    void field (int& value);
    void field (float& value);
    void field (juce::String& value);
    void field (juce::Array<float>& values);
    void field (juce::Array<juce::int16>& values);
    void field (Serializable& record);

    template <typename T>
    void field (std::shared_ptr<T>& record)
    {
        if (is_writing())
        {
            data.append (record != nullptr ? record->to_var() : juce::var());
            return;
        }

        const auto element = next_element();

        if (element.isVoid())
        {
            record = nullptr;
            return;
        }

        record = std::make_shared<T>();
        record->from_var (element);
    }

    template <typename T>
    void field (juce::Array<std::shared_ptr<T>>& records)
    {
        if (is_writing())
        {
            juce::var list = juce::Array<juce::var>();

            // A list never holds empty entries; one that slipped in is not stored.
            for (const auto& record : records)
                if (record != nullptr)
                    list.append (record->to_var());

            data.append (list);
            return;
        }

        const auto element = next_element();
        records.clearQuick();

        if (const auto* list = element.getArray())
        {
            for (const auto& stored : *list)
            {
                auto record = std::make_shared<T>();
                record->from_var (stored);
                records.add (record);
            }
        }
    }

    static bool has_string_format_id (const juce::var& stored, const juce::String& id);
    static bool has_int_format_id (const juce::var& stored, int id);

    juce::String format_id;
    int int_format_id = -1;
    int mode = 0;
    juce::var data;
    int position = -1;

private:
    /** The element at the reading position (void past the end), moving on by one. */
    juce::var next_element();
};

} // namespace tessaron
