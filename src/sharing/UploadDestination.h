/*
 * Which configured endpoint, share or drive, an upload goes to.
 */
#pragma once

enum class UploadDestination { share = 0, drive = 1 };
