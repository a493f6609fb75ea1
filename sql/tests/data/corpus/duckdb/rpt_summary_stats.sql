with base as (
    from __ref('fct_trip_stats')
)

select
    payment_type,
    sum(trips) as trips,
    sum(trips) / sum(sum(trips)) over () as trip_share,
    avg(avg_minutes) as avg_minutes,
    list_sort(list(pickup_month)) as months,
    approx_count_distinct(most_expensive_trip) as distinct_top_trips,
    bool_and(tipped_trips > 0) as always_tipped
from base
group by rollup (payment_type)
order by trips desc nulls last
