#pragma once

// Whether an upload is shown as an image or as a file; never sent to the server.
enum class UploadFileType { image, file };
