/*
 * Turns a constant table of seven rows into records of type AIDataItem, converting the text and
 * adding a fresh id on the way.
 */
#include "settingsui/DemoAIData.h"

QList<AIDataItem> demoAIDataItems()
{
    struct Row
    {
        const char *path, *name;
        qint64 size;
        const char *note;
    };
    // Static, so the table of plain literals is set up once, while the strings are built anew for
    // the list that each call returns.
    static const Row rows[] = {
        {"/Users/jex/Library/Application Support/Diffusion Models", "Diffusion Models", 22'800'000'000,
         "Downloaded image models"},
        {"/Users/jex/Library/Application Support/Local Model Store", "Local Model Store", 18'400'000'000,
         "Local language models"},
        {"/Users/jex/Library/Caches/HuggingFace", "HuggingFace Cache", 8'600'000'000, "Model downloads and tokenizers"},
        {"/Users/jex/Library/Application Support/Studio Models", "Studio Models", 9'100'000'000,
         "Generation checkpoints"},
        {"/Users/jex/Library/Caches/Whisper Models", "Speech Models", 1'400'000'000, "Transcription models"},
        {"/Users/jex/Library/Application Support/Notebook Cache", "Notebook Cache", 940'000'000, "Notebook outputs"},
        {"/Users/jex/Library/Caches/Vision Lab", "Vision Lab Cache", 620'000'000, "Image analysis cache"},
    };
    QList<AIDataItem> items;
    // The braces in the loop fill AIDataItem by position (id, path, name, size, note), so its
    // members must stay in that order.
    for (const Row &row : rows)
        items.append({QUuid::createUuid(), QString::fromUtf8(row.path), QString::fromUtf8(row.name), row.size,
                      QString::fromUtf8(row.note)});
    return items;
}
