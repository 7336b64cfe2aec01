// Flags of file dialog requests (CPromptRequest::nStyle of FileOpen and FileSave).
#pragma once

// FileSave: the file chosen may exist and is added to, not replaced, so choosing an existing one asks nothing.
constexpr unsigned int PROMPT_FILE_KEEP_EXISTING = 0x0001;
