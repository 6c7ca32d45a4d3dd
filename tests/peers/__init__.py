"""Independent programs and servers that the tests run against."""
