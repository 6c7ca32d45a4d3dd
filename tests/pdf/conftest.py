import pytest
from pdf_tools import reportlab_pdf


@pytest.fixture
def document(tmp_path):
    return reportlab_pdf(tmp_path / "plain.pdf", pages=3)
