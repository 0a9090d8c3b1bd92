// Placeholder unit so the fixture library has a source before the builder exists.
