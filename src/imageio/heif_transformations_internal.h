#pragma once
// The turn a HEIF file's own transformations give its primary picture: the
// rotations (irot) and mirrors (imir) associated with it, in their order,
// as libheif applies them before it hands out the pixels. libheif tells
// the sides after them but not the turn, which the metadata of the output
// needs (a picture turned on its side takes its densities across from the
// source's down). Only the HEIF reader includes it.

#include <cstdint>
#include <span>

#include "core/file_io.h"
#include "core/orientation.h"

namespace quorvel::heif {

// From the payload of a meta box (after its version and flags): the
// primary item (pitm), the properties (iprp: ipco, ipma). Upright when the
// primary picture has no transformation, or when the boxes cannot be
// followed. Reads nothing outside the bytes and throws nothing.
TOrientation TurnOfMetaPayload(std::span<const std::uint8_t> payload) noexcept;

// The same from the file's meta box, read from the top-level boxes; the
// file's position is where it was. Upright when the file cannot be read
// or followed. Throws EOutOfMemory.
TOrientation TurnOfFile(TFileReader& file);

}  // namespace quorvel::heif
