-- Standard PIVOT with DuckDB's extensions: two pivot columns, GROUP BY inside.
with cities as (
    select * from __ref('stg_census__cities')
),

wide as (
    select *
    from cities
    pivot (
        sum(population) as total,
        max(population) as peak,
        for
            decade in (1990, 2000, 2010, 2020,)
            country in ('NL', 'DE', 'US')
        group by region
    )
),

long as (
    select *
    from wide
    unpivot include nulls (
        (total, peak) for measure in (
            ("1990_NL_total", "1990_NL_peak") as nl_1990,
            ("2020_US_total", "2020_US_peak") as us_2020,
        )
    )
)

select * from long order by region
